// The batch window on the offscreen platform against the stand-in service: opening from
// the main window, row states and failure texts, retry, copy, save, clipboard watch, and
// the hand-off to a real aria2c with the download states that follow.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <filesystem>
#include <map>
#include <set>

#include "app/BatchDownloads.h"
#include "app/BatchWindow.h"
#include "app/Languages.h"
#include "app/frmVessa.h"
#include "forms/FormsDialogs.h"
#include "json/JSON.h"
#include "platform/files/AtomicFile.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "tests/forms/FormsTestApp.h"
#include "tests/support/FullFileSystem.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using vessa::testing::SpinUntil;
using vessa::testing::TestApp;

const std::u16string kLink1 = u"http://share1.example.com/file/vessademo1";
const std::u16string kLink2 = u"http://share2.example.com/file/vessademo2";
const std::u16string kUnknown = u"http://share1.example.com/file/unknown0001";

class BatchWindowTest : public ::testing::Test {
 protected:
  // The order matters: the clipboard and all widgets need the application object, and HostPort is
  // read only once the service has started. A failed ASSERT here makes GoogleTest skip the test
  // body.
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(m_service.Start());
    m_settings.ApiHost = ToUtf16(m_service.HostPort());
    // The clipboard belongs to the application and not to one test, so text left by an earlier
    // test in the same process would otherwise still be there to paste.
    QGuiApplication::clipboard()->clear();
  }

  // The caller owns the window and ends it with reset() or at the end of the scope. The number of
  // jobs limits how many rows are queried at once: 1 forces the rows into sequence, while the
  // default 8 lets the small lists here run side by side.
  std::unique_ptr<BatchWindow> Open(int jobs = 8) {
    auto w = std::make_unique<BatchWindow>(m_settings, jobs);
    w->show();
    return w;
  }
  // Changes two fields of the current options and writes the rest back as they were. It works on a
  // running service, so a test can let some rows finish under one behaviour and ask later ones
  // under another.
  void SetFault(standin::Fault fault, int slowMs = 50) {
    standin::Options o = m_service.GetOptions();
    o.Mode = fault;
    o.SlowDelayMs = slowMs;
    m_service.SetOptions(o);
  }
  // Done counts failed rows as well as results, so this means that no row is waiting or being
  // queried. The size is compared too, so that a list with too few or too many rows does not pass.
  // After 20 s it gives false, which is why callers wrap it in ASSERT_TRUE.
  static bool AllDone(const BatchWindow& w, std::size_t rows) {
    return SpinUntil([&] { return w.Rows().Size() == rows && w.Rows().Done() == rows; }, 20000);
  }
  static QString Clipboard() { return QGuiApplication::clipboard()->text(); }
  static void SetClipboard(std::u16string_view text) {
    QGuiApplication::clipboard()->setText(forms::ToQString(text));
  }
  // Replaces the selection. Select without Clear adds to what is there, so the loop can build up
  // several rows, and Rows widens the one index in column 0 to the whole row. Going through the
  // selection model leaves the mouse and the view's selection mode out of it.
  static void SelectRows(BatchWindow& w, std::initializer_list<int> rows) {
    w.Table->clearSelection();
    for (int row : rows)
      w.Table->selectionModel()->select(w.Table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  // A fixture member, so it outlives the windows, which are locals of the test bodies: a query
  // still under way when a window closes has a live server at its other end.
  standin::Service m_service;
  Settings m_settings;
};

// English texts through the program's translation, as the English UI shows them.
class EnglishBatchTest : public BatchWindowTest {
 protected:
  // The base goes first because InstallTranslators needs the application instance. The translators
  // must also be in place before a test opens its window, whose texts are compared in English.
  void SetUp() override {
    BatchWindowTest::SetUp();
    m_loaded = InstallTranslators(*QCoreApplication::instance(), "en_US.UTF-8");
    ASSERT_NE(m_loaded.English, nullptr);
  }
  // The translators are installed on the application, which outlives the test, so they are taken
  // out here; otherwise later tests in the same process that expect Chinese texts would get
  // English ones.
  void TearDown() override {
    for (QTranslator* t : {m_loaded.QtStrings, m_loaded.English})
      if (t) {
        QCoreApplication::removeTranslator(t);
        delete t;
      }
    // Emptied so that a second call does nothing: OneMnemonicPerControl calls TearDown itself to
    // get back to Chinese, and GoogleTest calls it again afterwards. Stale pointers here would be
    // deleted twice.
    m_loaded = {};
  }
  LoadedTranslations m_loaded;
};

// The three ways text reaches the main window; each with three links opens the batch window.
enum class Paste { CtrlV, DoubleClick, DropOnInput, DropOnWindow };

// Runs the same expectations once for each way of delivering text, with GetParam choosing the way.
class BatchFromMainWindowTest : public BatchWindowTest, public ::testing::WithParamInterface<Paste> {
 protected:
  // Puts the text on the clipboard and in a drag's data alike, then uses the one that the
  // parameter calls for. The events are sent synchronously, so the window has handled them on
  // return, and the mime object on the stack lives as long as the drop events that point to it.
  void Deliver(frmVessa& w, std::u16string_view text) {
    SetClipboard(text);
    QMimeData mime;
    mime.setText(forms::ToQString(text));
    switch (GetParam()) {
      case Paste::CtrlV: QTest::keyClick(w.txtCode, Qt::Key_V, Qt::ControlModifier); break;
      case Paste::DoubleClick: {
        QPointF at = QRectF(w.txtCode->rect()).center();
        // Built by hand and sent straight to the input, so the double-click arrives alone, without
        // the presses and releases that a simulated mouse would add.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w.txtCode->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, {});
        QApplication::sendEvent(w.txtCode, &dbl);
        break;
      }
      case Paste::DropOnInput:
      case Paste::DropOnWindow: {
        // The cast gives both arms of the conditional one type, QWidget*; the input and the window
        // are otherwise different pointer types.
        QWidget* target = GetParam() == Paste::DropOnInput ? static_cast<QWidget*>(w.txtCode) : &w;
        // Two pixels in from the bottom right corner, so the point is still inside: for a widget
        // of 100 by 20 it is (98, 18).
        QPointF at = QRectF(target->rect()).bottomRight() - QPointF(2, 2);
        // As a drag does it: the enter first, then the drop.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        break;
      }
    }
  }
};

TEST_P(BatchFromMainWindowTest, ThreeLinksOpenTheBatchWindowAndOneLinkStaysInTheMainWindow) {
  forms::FormsDialogs dialogs(u"Vessa");
  AutomationRegistry registry;
  frmVessaConfig config = frmVessaConfig::FromSettings(m_settings);
  // Answers true straight away, so the test itself supplies the outcome of opening a session.
  config.OpenSession = [] { return true; };
  frmVessa main(config, dialogs, registry);
  main.show();
  // Until Attach connects it, the main window has no batch window to give links to;
  // WithoutABatchWindowTheMainWindowPastesManyLinksAsBefore shows what happens then.
  BatchLauncher launcher(m_settings);
  launcher.Attach(main);

  // The separators are mixed on purpose: a line feed, then a carriage return with line feed and a
  // leading space, then a final line feed. The row texts below must equal the bare links, so none
  // of this may end up in a row.
  Deliver(main, kLink1 + u"\n" + kLink2 + u"\r\n " + kUnknown + u"\n");
  // No waiting is needed, since the window is opened while the event is being handled. The ASSERT
  // guards the dereference on the next line.
  ASSERT_NE(launcher.Window(), nullptr);
  BatchWindow& batch = *launcher.Window();
  EXPECT_TRUE(batch.isVisible());
  ASSERT_TRUE(AllDone(batch, 3));
  EXPECT_EQ(batch.Rows().Text(0, BatchRows::Input), kLink1);
  EXPECT_EQ(batch.Rows().Text(2, BatchRows::Input), kUnknown);
  EXPECT_EQ(main.txtCode->Text(), m_settings.SampleLink);  // the main window's input is left alone

  // A single link is the main window's as before (a double-click paste sets the input).
  Deliver(main, u"  " + kLink2 + u"  ");
  EXPECT_EQ(batch.Rows().Size(), 3u);
  if (GetParam() == Paste::DoubleClick) {
    EXPECT_EQ(main.txtCode->Text(), kLink2);
  }

  // More links go to the same batch window as more rows.
  Deliver(main, kLink1 + u" " + kLink2);
  EXPECT_EQ(launcher.Window(), &batch);
  // 3 rows and 2 more. Both links are in the list already, so this also fixes that a repeated link
  // gets a row of its own and is not merged.
  EXPECT_EQ(batch.Rows().Size(), 5u);
}

TEST_F(BatchWindowTest, WithoutABatchWindowTheMainWindowPastesManyLinksAsBefore) {
  forms::FormsDialogs dialogs(u"Vessa");
  AutomationRegistry registry;
  frmVessaConfig config = frmVessaConfig::FromSettings(m_settings);
  config.OpenSession = [] { return true; };
  frmVessa main(config, dialogs, registry);
  main.show();
  // No BatchLauncher is attached here. The space at either end must go and the line feed between
  // the links must stay, so the input ends up holding both links as one text.
  SetClipboard(u" " + kLink1 + u"\n" + kLink2 + u" ");
  QPointF at = QRectF(main.txtCode->rect()).center();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, main.txtCode->mapToGlobal(at), Qt::LeftButton,
                  Qt::LeftButton, {});
  QApplication::sendEvent(main.txtCode, &dbl);
  EXPECT_EQ(main.txtCode->Text(), kLink1 + u"\n" + kLink2);  // trimmed of spaces only
}

TEST_F(BatchWindowTest, PastingIntoTheBatchWindowAddsRows) {
  auto w = Open();
  w->AddText(kLink1);
  SetClipboard(kLink2 + u"\n" + kUnknown);
  // Qt gives a shortcut only to the active window, so the key press would have no effect if it
  // came before the activation.
  w->activateWindow();  // the paste key is the window's shortcut
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w->Table, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(AllDone(*w, 3));
  EXPECT_EQ(w->Rows().Text(2, BatchRows::Input), kUnknown);
  // The clipboard still holds the same two links, so the button adds them a second time: 3 + 2 =
  // 5.
  QTest::mouseClick(w->PasteButton, Qt::LeftButton);
  EXPECT_EQ(w->Rows().Size(), 5u);
}

// Each way becomes a test of its own under the prefix Ways, so a failure names the way that broke.
INSTANTIATE_TEST_SUITE_P(Ways, BatchFromMainWindowTest,
                         ::testing::Values(Paste::CtrlV, Paste::DoubleClick, Paste::DropOnInput,
                                           Paste::DropOnWindow));

TEST_F(BatchWindowTest, RowsGoFromWaitingAndQueryingToResultsOrTheWindowsMessages) {
  // The delay of 150 ms holds a row in the querying state long enough for the polling below to see
  // it.
  SetFault(standin::Fault::Slow, 150);
  auto w = Open(1);  // one at a time, so the second row is seen waiting
  // Three different ends: a known code, a code the service refuses, and a link with nothing after
  // /file/ to use as a code.
  w->AddInputs({kLink1, kUnknown, u"http://share2.example.com/file/"});
  EXPECT_TRUE(SpinUntil([&] { return w->Rows().Text(0, BatchRows::State) == u"querying"; }));
  // Read directly after the poll that saw row 0 being queried, with no event handling between, so
  // the single job cannot have moved on to row 1 yet.
  EXPECT_EQ(w->Rows().Text(1, BatchRows::State), u"waiting");
  ASSERT_TRUE(AllDone(*w, 3));

  const BatchRows& rows = w->Rows();
  EXPECT_EQ(rows.Text(0, BatchRows::State), u"result");
  EXPECT_EQ(rows.Text(0, BatchRows::FileName), standin::FindDemoFile("vessademo1")->FileName);
  EXPECT_EQ(rows.Text(0, BatchRows::Sha1), ToUtf16(standin::FindDemoFile("vessademo1")->Sha1));
  EXPECT_EQ(rows.Text(1, BatchRows::State), u"出错信息：" + std::u16string(standin::kUnknownCodeMessage));
  EXPECT_EQ(rows.Text(2, BatchRows::State), u"没有提取码");
  // Finished rows include failed ones: 1 result and 2 failures make 3 of 3, and the progress bar
  // below counts the same way.
  EXPECT_EQ(w->Count->text(), "已完成 3 / 3，失败 2");
  EXPECT_EQ(w->Progress->value(), 3);
  EXPECT_EQ(w->Progress->maximum(), 3);
  // The table says it in words, a failed row in red with an icon.
  QAbstractItemModel* model = w->Table->model();
  EXPECT_EQ(model->data(model->index(1, BatchRows::State)).toString(),
            "失败：" + forms::ToQString(rows.Text(1, BatchRows::State)));
  EXPECT_EQ(model->data(model->index(0, BatchRows::State)).toString(), "已解析");
  // The icon sits in the state column only for the failed row, while the colour is checked on its
  // input column, so the colour is not limited to the state cell. The successful row must return
  // an invalid value for both, which leaves the view's defaults in force.
  EXPECT_TRUE(model->data(model->index(1, BatchRows::State), Qt::DecorationRole).isValid());
  EXPECT_FALSE(model->data(model->index(0, BatchRows::State), Qt::DecorationRole).isValid());
  EXPECT_TRUE(model->data(model->index(1, BatchRows::Input), Qt::ForegroundRole).isValid());
  EXPECT_FALSE(model->data(model->index(0, BatchRows::Input), Qt::ForegroundRole).isValid());
}

// Rows resolving before their window exists (`vessa --batch FILE`) end as the same rows
// added to a window; stored rows keep their place before them and resolve on the same lines.
TEST_F(BatchWindowTest, RowsStartedBeforeTheWindowEndAsRowsAddedToIt) {
  // Gives five inputs. The words with the bare code on the second line count as one input of their
  // own, and kLink1 appears twice and stays two rows.
  const std::u16string text = kLink1 + u"\n" + kUnknown + u" 请下载 vessademo2\n" + kLink2 + u"\n" + kLink1;
  // The reference: the same text added to an ordinary window. Its rows are compared cell by cell
  // with those started early.
  auto added = Open();
  added->AddText(text);
  ASSERT_TRUE(AllDone(*added, 5));

  const std::string dir = ::testing::TempDir() + "vessa-batch-head-" + std::to_string(::getpid());
  // A process number can come round again, and a store left by an earlier run would be read as
  // extra rows.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // One row saved as still waiting, so the new window has to resolve it itself, apart from the
  // rows that StartBatch has already begun.
  const std::string store = dir + "/batch.jsonl";
  ASSERT_TRUE(
      WriteFileAtomically(store, ToUtf8(u"{\"input\":\"" + kLink2 + u"\",\"state\":\"waiting\"}\n")).Ok);
  // The reference window has made requests of its own; left in the list, they would satisfy the
  // wait for three requests below at once.
  m_service.ClearRequests();
  // Starts resolving straight away, with no window yet. The returned head holds the inputs and is
  // moved into the window, which takes over whatever has been reported and whatever is still to
  // come.
  BatchHeadStart head = StartBatch(m_settings, text, BatchLauncher::kJobs);
  ASSERT_EQ(head.Inputs.size(), 5u);
  // Some of them in before the window is made, mostly.
  SpinUntil([&] { return m_service.Requests().size() >= 3; }, 5000);
  BatchWindow started(m_settings, 1, nullptr, store, nullptr, std::move(head));
  started.show();
  ASSERT_TRUE(AllDone(started, 6));
  EXPECT_EQ(started.Rows().Text(0, BatchRows::Input), kLink2);
  EXPECT_EQ(started.Rows().Text(0, BatchRows::FileName), standin::FindDemoFile("vessademo2")->FileName);
  // The stored row takes row 0, so started row n + 1 is compared with reference row n: the first
  // kLink1 is row 1 here and row 0 there. All columns must match, whichever moment a result came
  // in.
  for (std::size_t row = 0; row < 5; ++row)
    for (int column = 0; column < BatchRows::ColumnCount; ++column)
      EXPECT_EQ(started.Rows().Text(row + 1, column), added->Rows().Text(row, column))
          << row << ", " << column;
  // 1 stored and 5 started rows; the one failure is unknown0001, so the input with the bare code
  // did resolve.
  EXPECT_EQ(started.Count->text(), "已完成 6 / 6，失败 1");
  std::filesystem::remove_all(dir);
}

// What the workers report before a window takes it waits for the window's poster.
TEST(BatchInboxTest, ReportsBeforeThePosterArePostedOnceItComes) {
  BatchInbox inbox;
  Resolved resolved;
  resolved.Index = 1;
  // Two reports with no poster set: the inbox has nobody to wake and must keep them until
  // SetPoster.
  inbox.Started(0);
  inbox.Done(resolved);
  int posts = 0;
  // Setting the poster posts at once because reports are pending, and once for both of them. This
  // poster only counts; it does not call Take, so the post stays outstanding for the next check.
  inbox.SetPoster([&] { ++posts; });
  EXPECT_EQ(posts, 1);
  inbox.Started(2);  // the post already made covers it
  EXPECT_EQ(posts, 1);
  std::vector<std::size_t> started;
  std::vector<Resolved> done;
  // Takes everything gathered so far, in order of arrival for the started rows, and ends the
  // outstanding post. Only after this does a new report post again, as Started(3) shows by raising
  // the count to 2.
  inbox.Take(started, done);
  EXPECT_EQ(started, (std::vector<std::size_t>{0, 2}));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].Index, 1u);
  inbox.Started(3);
  EXPECT_EQ(posts, 2);
}

TEST_F(BatchWindowTest, OutsideTextIsShownAsTextEvenInTooltips) {
  auto w = Open();
  w->AddInputs({u"<img src=\"file:///etc/passwd\"><b>x</b>"});
  ASSERT_TRUE(AllDone(*w, 1));
  QAbstractItemModel* model = w->Table->model();
  // The cell gets the raw text, which has to stay exactly what was entered.
  EXPECT_EQ(model->data(model->index(0, BatchRows::Input)).toString(),
            "<img src=\"file:///etc/passwd\"><b>x</b>");
  // Qt tooltips treat text that looks like HTML as rich text, so here the markup characters must
  // be escaped, or the image would be looked up and the tags would vanish.
  QString tip = model->data(model->index(0, BatchRows::Input), Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.contains("&lt;img src=&quot;file:///etc/passwd&quot;&gt;&lt;b&gt;x&lt;/b&gt;"))
      << tip.toStdString();
  // Finding the escaped form does not rule out a second, raw copy in the same tooltip, so that is
  // checked separately.
  EXPECT_FALSE(tip.contains("<img")) << tip.toStdString();
}

TEST_F(EnglishBatchTest, AFailedRowsTextIsInTheWindowsLanguageAsTheMainWindowsBox) {
  auto w = Open();
  w->AddInputs({kUnknown, u"http://share2.example.com/file/"});
  ASSERT_TRUE(AllDone(*w, 2));
  // Switched only after the first two rows are done; otherwise kUnknown would get the HTML reply
  // too and never show the service's own message.
  SetFault(standin::Fault::Html);
  w->AddInputs({kLink1});
  ASSERT_TRUE(AllDone(*w, 3));
  EXPECT_EQ(w->Rows().Text(0, BatchRows::State), u"Error: " + std::u16string(standin::kUnknownCodeMessage));
  EXPECT_EQ(w->Rows().Text(1, BatchRows::State), u"no pick code");
  EXPECT_EQ(w->Rows().Text(2, BatchRows::State), u"Not a JSON reply (text/html)");
  EXPECT_EQ(w->Count->text(), "3 of 3 done, 3 failed");
}

TEST_F(BatchWindowTest, RetryAsksTheFailedRowsAgain) {
  SetFault(standin::Fault::Html);
  auto w = Open();
  w->AddText(kLink1 + u" " + kLink2);
  ASSERT_TRUE(AllDone(*w, 2));
  // The text names the content type of the reply, so a page sent in place of JSON can be told from
  // a service message.
  EXPECT_EQ(w->Rows().Text(0, BatchRows::State), u"回复不是 JSON（text/html）");
  EXPECT_TRUE(w->RetryButton->isEnabled());

  // The service must behave again before the click, since the click sends the queries out.
  SetFault(standin::Fault::None);
  QTest::mouseClick(w->RetryButton, Qt::LeftButton);
  // Counts results and does not use AllDone, which the two failed rows already satisfy before they
  // are asked again.
  ASSERT_TRUE(SpinUntil([&] { return w->Rows().CountIn(BatchRow::State::Result) == 2; }));
  EXPECT_FALSE(w->RetryButton->isEnabled());
  EXPECT_EQ(w->Count->text(), "已完成 2 / 2，失败 0");
}

TEST_F(BatchWindowTest, CopiesAColumnOrWholeRowsOfTheSelectionOrOfAll) {
  auto w = Open();
  w->AddInputs({kLink1, kUnknown, kLink2});
  ASSERT_TRUE(AllDone(*w, 3));
  const std::u16string url1 = w->Rows().Text(0, BatchRows::TelecomUrl),
                       url2 = w->Rows().Text(2, BatchRows::TelecomUrl);
  // With an empty URL the comparisons below could hold without anything useful having been copied.
  ASSERT_FALSE(url1.empty());

  // Nothing selected: every row; the failed row has no URL to give.
  QTest::mouseClick(w->CopyColumnButton, Qt::LeftButton);
  // Two lines for three rows: a row with nothing in the chosen column is left out and gives no
  // blank line. No column was picked before this, so it also shows that the box starts on the
  // telecom URL.
  EXPECT_EQ(Clipboard(), forms::ToQString(url1 + u"\n" + url2 + u"\n"));

  SelectRows(*w, {1, 2});
  // The box lists the columns in the order of BatchRows, so a column's number serves as its index.
  // The failed row does have an input, so this time it is copied.
  w->ColumnBox->setCurrentIndex(BatchRows::Input);
  QTest::mouseClick(w->CopyColumnButton, Qt::LeftButton);
  EXPECT_EQ(Clipboard(), forms::ToQString(kUnknown + u"\n" + kLink2 + u"\n"));

  SelectRows(*w, {2});
  QTest::mouseClick(w->CopyRowsButton, Qt::LeftButton);
  // The last character is the line end; left on, it would stick to the last field. Splitting keeps
  // empty fields, so each column stays at its own index even when a row has no value for it.
  QStringList fields = Clipboard().chopped(1).split('\t');
  ASSERT_EQ(fields.size(), BatchRows::ColumnCount);
  EXPECT_EQ(fields[BatchRows::Input], forms::ToQString(kLink2));
  EXPECT_EQ(fields[BatchRows::TelecomUrl], forms::ToQString(url2));
}

TEST_F(EnglishBatchTest, SavesTheChosenMirrorsUrlsOrJsonLines) {
  auto w = Open();
  w->AddInputs({kLink1, kUnknown, kLink2});
  ASSERT_TRUE(AllDone(*w, 3));
  const std::string dir = ::testing::TempDir() + "vessa-batch-save-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  // An unreadable file gives a marker text, so the comparison fails visibly and is not mistaken
  // for an empty file.
  auto slurp = [](const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(unreadable)");
  };

  // Index 2 is the backup mirror, as the expected URLs below show. The choice affects the URL list
  // only; the JSON lines carry all three mirrors.
  w->MirrorBox->setCurrentIndex(2);
  ASSERT_TRUE(w->SaveTo(QString::fromStdString(dir + "/urls.txt"), BatchWindow::SaveFormat::UrlLines));
  EXPECT_EQ(slurp(dir + "/urls.txt"), forms::ToQString(w->Rows().Text(0, BatchRows::BackupUrl) + u"\n" +
                                                       w->Rows().Text(2, BatchRows::BackupUrl) + u"\n"));

  ASSERT_TRUE(w->SaveTo(QString::fromStdString(dir + "/rows.jsonl"), BatchWindow::SaveFormat::JsonLines));
  // The file ends with a line feed, which would otherwise count as a fourth, empty line. Unlike
  // the URL list, the JSON lines include the failed row.
  QStringList lines = slurp(dir + "/rows.jsonl").split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  const char* outcomes[] = {"result", "serviceFailure", "result"};
  const char* codes[] = {"vessademo1", "", "vessademo2"};  // of the rows with a result
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Value line = ParseJson(forms::FromQString(lines[i]));
    ASSERT_TRUE(LastParseError().empty()) << lines[i].toStdString();
    const Dictionary* d = line.AsDictionary();
    EXPECT_EQ(d->Item(u"outcome").AsText(), ToUtf16(outcomes[i]));
    EXPECT_EQ(d->Item(u"input").AsText(), w->Rows().Text(i, BatchRows::Input));
    // Each mirror under its own key, as the service named it.
    const std::string code = codes[i];
    for (const char* site : {"telecom", "netcom", "backup"})
      EXPECT_EQ(ToUtf8(d->Item(ToUtf16(std::string(site) + "Url")).AsText()),
                code.empty() ? "" : m_service.BaseUrl() + "/files/" + site + "/" + code + "/" + code + ".txt")
          << site;
  }

  // A save that cannot create its file returns false and puts the reason in the status line; the
  // folder is not created on the way.
  EXPECT_FALSE(
      w->SaveTo(QString::fromStdString(dir + "/no/such/dir/x.txt"), BatchWindow::SaveFormat::UrlLines));
  EXPECT_TRUE(w->StatusText().startsWith("Cannot write")) << w->StatusText().toStdString();
  std::filesystem::remove_all(dir);
}

TEST_F(EnglishBatchTest, ASaveThatCannotBeDoneSaysWhyAndKeepsWhatWasThere) {
  auto w = Open();
  w->AddInputs({kLink1, kLink2});
  ASSERT_TRUE(AllDone(*w, 2));
  auto save = [&](const std::string& path, BatchWindow::SaveFormat format) {
    return w->SaveTo(QString::fromStdString(path), format);
  };

  // Not a regular file: a FIFO and a null device of the test's own are left as they are.
  const std::string dir = ::testing::TempDir() + "vessa-batch-special-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  // Opening a FIFO for writing blocks while nobody reads it, so the save has to look at the type
  // of the path before it opens anything.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  std::vector<std::string> specials = {dir + "/fifo"};
  // Creating a device node usually needs root, so this case is added only where the call succeeds.
  // Major 1, minor 3 is the null device on Linux.
  if (mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) specials.push_back(dir + "/null");
  for (const std::string& path : specials) {
    // Compared again after the save: a save that renamed a new file over the path would leave a
    // regular file here.
    const auto type = std::filesystem::status(path).type();
    EXPECT_FALSE(save(path, BatchWindow::SaveFormat::UrlLines)) << path;
    EXPECT_EQ(w->StatusText().toStdString(),
              "Cannot write " + path + ": not a regular file, so it is not replaced");
    EXPECT_EQ(std::filesystem::status(path).type(), type) << path;
  }
  std::filesystem::remove_all(dir);

  // A full disk: the save fails and the earlier file keeps every byte.
  test::FullFileSystem full;
  // The skip comes after the checks on special files, which need no such file system and have
  // already run by now.
  if (!full.Why().empty()) GTEST_SKIP() << full.Why();
  const std::string path = full.Path() + "/urls.txt";
  const QByteArray old = "the earlier list\n";
  {
    // Scoped so that the file is closed and its bytes are written out before the disk is filled;
    // after that there would be no room for them.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
  }
  ASSERT_TRUE(full.Fill());
  for (BatchWindow::SaveFormat format :
       {BatchWindow::SaveFormat::UrlLines, BatchWindow::SaveFormat::JsonLines}) {
    EXPECT_FALSE(save(path, format));
    EXPECT_TRUE(w->StatusText().startsWith("Cannot write ") &&
                w->StatusText().contains("No space left on device"))
        << w->StatusText().toStdString();
    // Reads the whole file after each failed save. A save that truncated the file before writing
    // would leave it empty or cut short.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
  }
}

TEST_F(BatchWindowTest, ClipboardWatchTakesShareLinksOnlyAndNeverItsOwnCopies) {
  auto w = Open();
  EXPECT_FALSE(w->WatchBox->isChecked());  // off by default
  SetClipboard(kLink1);
  // Gives a clipboard change the chance to reach the window, so that the zero rows below mean it
  // was ignored and not merely still pending.
  QCoreApplication::processEvents();
  EXPECT_EQ(w->Rows().Size(), 0u);

  w->WatchBox->setChecked(true);
  // Three candidates in one text: a share link, a link with a known code on another host, and a
  // bare code. The watch takes only the first, although AddText accepts a bare code, because the
  // user copied this text without offering it to the window.
  SetClipboard(u"see " + kLink1 + u" and https://other.example.org/file/vessademo2 or vessademo2");
  ASSERT_TRUE(SpinUntil([&] { return w->Rows().Size() == 1; }));
  EXPECT_EQ(w->Rows().Text(0, BatchRows::Input), kLink1);
  SetClipboard(u"just words\nhttp://other.example.org/file/x");
  QCoreApplication::processEvents();
  EXPECT_EQ(w->Rows().Size(), 1u);

  ASSERT_TRUE(AllDone(*w, 1));
  w->ColumnBox->setCurrentIndex(BatchRows::Input);
  // This changes the clipboard to a text the watch would accept from elsewhere, so the window has
  // to recognise its own copy; otherwise each copy would add rows.
  QTest::mouseClick(w->CopyColumnButton, Qt::LeftButton);  // the window's own copy of a share link
  EXPECT_EQ(Clipboard(), forms::ToQString(kLink1 + u"\n"));
  QCoreApplication::processEvents();
  EXPECT_EQ(w->Rows().Size(), 1u);

  // Set before Open, because the box takes its first state from the settings when the window is
  // built.
  m_settings.BatchClipboardWatch = true;  // the setting turns it on from the start
  EXPECT_TRUE(Open()->WatchBox->isChecked());
}

// Results are told to the view in batches: each row that changed is told, and a row
// removed before the batch is told is left out of it.
TEST_F(BatchWindowTest, TheTableIsToldOfEachResultAndOfNoRowThatIsGone) {
  SetFault(standin::Fault::Slow, 200);
  // One job for each of the four links, so all of them can be under way together; the delay keeps
  // them there while two rows are removed.
  auto w = Open(4);
  std::set<int> told;
  int invalid = 0;
  QObject::connect(w->Table->model(), &QAbstractItemModel::dataChanged, w.get(),
                   [&](const QModelIndex& first, const QModelIndex& last) {
                     // Counts the bad signal and leaves the lambda in one statement. A row that is
                     // gone would give an invalid index, which must not reach the range loop.
                     if (!first.isValid() || !last.isValid()) return void(++invalid);
                     for (int row = first.row(); row <= last.row(); ++row) told.insert(row);
                   });
  w->AddText(kLink1 + u" " + kLink2 + u" " + kLink1 + u" " + kLink2);
  // The four started rows are held back for the next redraw; two go before it.
  ASSERT_TRUE(SpinUntil([&] { return w->Rows().CountIn(BatchRow::State::Querying) == 4; }));
  // The queries for these two rows are already out, so their replies may still come in and must
  // not touch the table.
  w->RemoveRows({2, 3});
  // Only what is told after the removal counts. The set must then be exactly 0 and 1: a 2 or 3
  // would be a removed row, and an absent number a result that the view never heard of.
  told.clear();
  ASSERT_TRUE(AllDone(*w, 2));
  EXPECT_EQ(invalid, 0);
  EXPECT_EQ(told, (std::set<int>{0, 1}));
}

TEST_F(BatchWindowTest, ClosingEndsQueriesToASilentServer) {
  SetFault(standin::Fault::Silent);
  auto w = Open();
  w->AddText(kLink1 + u" " + kLink2 + u" " + kLink1);
  // All three must be in flight before the window goes; a row still waiting would have no reply to
  // wait for, and the timing would prove nothing.
  ASSERT_TRUE(SpinUntil([&] { return w->Rows().CountIn(BatchRow::State::Querying) == 3; }));
  QElapsedTimer clock;
  clock.start();
  // The destructor is what is timed. The limit of 30 s is half of the 60 s wait, so a slow machine
  // passes, while a close that sits out one reply does not.
  w.reset();
  // A query waits up to 60 s for a reply; the close cancels them instead of waiting.
  EXPECT_LT(clock.elapsed(), 30000);
}

TEST_F(BatchWindowTest, ClosingDropsTheWaitingRowsUnasked) {
  SetFault(standin::Fault::Slow, 300);  // the first row is under way for a while
  // A single job keeps three of the four rows waiting behind the first.
  auto w = Open(1);
  w->AddText(kLink1 + u" " + kLink2 + u" " + kLink1 + u" " + kLink2);
  ASSERT_TRUE(SpinUntil([&] { return w->Rows().CountIn(BatchRow::State::Querying) == 1; }));
  w.reset();
  // Exactly the request of the row that was under way: the close neither finishes the queue nor
  // starts the next row.
  EXPECT_EQ(m_service.Requests().size(), 1u);
}

TEST_F(EnglishBatchTest, HandOffOfThreeRowsInOneMulticallEndsCompleteWithSha1Verified) {
  // Declared before the window, so the daemon is still running when the window is destroyed.
  testing::Aria2Daemon daemon;
  ASSERT_TRUE(daemon.Start()) << "aria2c could not be started";
  std::string error;
  ASSERT_TRUE(ParseEndpointUrl(daemon.Endpoint().url, m_settings.DownloadManager, error)) << error;
  // The parse fills in the DownloadManager settings from the URL alone, so the secret is added
  // after it.
  m_settings.DownloadManager.Secret = daemon.Endpoint().secret;
  // A download that this window did not hand off.
  ASSERT_TRUE(Aria2Call(daemon.Endpoint(), "aria2.addUri", R"([["http://127.0.0.1:9/other"]])").ok);

  auto w = Open();
  // kLink1 comes twice on purpose: each row is a download with its own GID, even for the same
  // file.
  w->AddInputs({kLink1, kLink2, kUnknown, kLink1});
  ASSERT_TRUE(AllDone(*w, 4));
  QTest::mouseClick(w->SendButton, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil(
      [&] {
        // Row 2 failed to resolve and has nothing to download, so waiting for it would run into
        // the time limit.
        for (std::size_t row : {0, 1, 3})
          if (w->Rows().Text(row, BatchRows::Download) != u"done, SHA1 verified") return false;
        return true;
      },
      30000))
      << w->Rows()[0].Download.size() << " " << ToUtf8(w->Rows().Text(0, BatchRows::Download)) << " / "
      << w->StatusText().toStdString();
  EXPECT_EQ(w->Rows().Text(2, BatchRows::Download), u"");  // the failed row is not sent
  // The total counts the rows that could be sent, 3 of the 4, and not the failed one.
  EXPECT_EQ(w->StatusText(), "Handed 3 of 3 downloads to aria2.");
  std::set<std::u16string> gids;
  for (const auto& [gid, uri] : testing::KnownDownloads(daemon.Endpoint())) gids.insert(gid);
  EXPECT_EQ(gids.size(), 4u);  // the three, and the other one, which no row shows
}

// A hand-off to an endpoint that never answers: neither the window's end nor the settings
// save that replaces a closed window waits for it (the exchange is cancelled).
TEST_F(BatchWindowTest, ClosingDuringAHandOffToASilentEndpointDoesNotWait) {
  // The first pass destroys the window directly; the second closes it and lets the launcher drop
  // it.
  for (bool throughLauncher : {false, true}) {
    SCOPED_TRACE(throughLauncher ? "a settings save replaces the closed window" : "the window is destroyed");
    testing::MisbehavingEndpoint silent(false);
    ASSERT_NE(silent.Port(), 0);
    std::string error;
    // Each pass has its own endpoint, so the address in the settings is set anew before a window
    // or launcher is made from them.
    ASSERT_TRUE(ParseEndpointUrl(silent.Endpoint().url, m_settings.DownloadManager, error)) << error;
    BatchLauncher launcher(m_settings);
    // Holds the window only in the first pass. In the second the launcher owns it, and w is a
    // plain pointer that must not be used after SetSettings.
    std::unique_ptr<BatchWindow> own;
    BatchWindow* w = throughLauncher ? &launcher.Open() : (own = Open()).get();
    w->AddInputs({kLink1, kLink2});
    ASSERT_TRUE(AllDone(*w, 2));
    QTest::mouseClick(w->SendButton, Qt::LeftButton);
    // Waits until the hand-off has really connected, so the close falls in the middle of the
    // exchange and not before it.
    ASSERT_TRUE(silent.Connected(10000));
    QElapsedTimer clock;
    clock.start();
    if (throughLauncher) {
      w->close();
      // The window is closed but still held by the launcher until new settings come; then it is
      // destroyed, and Window() gives null until the next one is opened.
      launcher.SetSettings(m_settings);
      EXPECT_EQ(launcher.Window(), nullptr);
    } else {
      own.reset();
    }
    EXPECT_LT(clock.elapsed(), 1000);
  }
}

TEST_F(BatchWindowTest, WithoutADownloadManagerAManagedAria2DownloadsOrTheWindowSaysToInstallIt) {
  const std::string root = ::testing::TempDir() + "vessa-batch-managed-" + std::to_string(::getpid());
  ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  m_settings.DownloadFolder = ToUtf16(root + "/dl");
  {
    // Copied into a string before the change, since setenv may invalidate the pointer that getenv
    // returned.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (root + "/no-programs-here").c_str(), 1);
    // This window lives in the inner scope only, so the second half starts with a fresh one that
    // looks for aria2 with the real PATH.
    auto w = Open();
    w->AddInputs({kLink1});
    ASSERT_TRUE(AllDone(*w, 1));
    QTest::mouseClick(w->SendButton, Qt::LeftButton);
    EXPECT_TRUE(SpinUntil([&] { return w->StatusText().contains("要下载，请先安装 aria2"); }, 20000))
        << w->StatusText().toStdString();
    // A row that could not be handed over says so in its own column and stays a result.
    EXPECT_EQ(w->Rows().Text(0, BatchRows::Download), u"未发送");
    ::setenv("PATH", path.c_str(), 1);
  }
  // With PATH restored and still no download manager in the settings, the window has to start
  // aria2 itself and download into DownloadFolder.
  auto w = Open();
  w->AddInputs({kLink1, kLink2});
  ASSERT_TRUE(AllDone(*w, 2));
  QTest::mouseClick(w->SendButton, Qt::LeftButton);
  EXPECT_TRUE(SpinUntil(
      [&] {
        return w->Rows().Text(0, BatchRows::Download) == u"完成，SHA1 已校验" &&
               w->Rows().Text(1, BatchRows::Download) == u"完成，SHA1 已校验";
      },
      30000))
      << ToUtf8(w->Rows().Text(0, BatchRows::Download));
  EXPECT_TRUE(std::filesystem::exists(root + "/dl/演示文件一.txt"));
  // The window goes first, since the state and download folders that it works with lie under the
  // directory deleted next.
  w.reset();
  std::filesystem::remove_all(root);
}

TEST_F(EnglishBatchTest, DownloadStatesInWordsAndTheirSummary) {
  using S = Aria2Status::State;
  // A resolved row that aria2 has under GID 1 and whose status has been fetched. The lengths and
  // the speed default to 0, which is enough for states whose text shows no progress.
  auto tracked = [](S state, std::int64_t total = 0, std::int64_t done = 0, std::int64_t speed = 0) {
    BatchRow row;
    row.Status = BatchRow::State::Result;
    row.Gid = "1";
    row.FetchKnown = true;
    row.Fetch.Gid = "1";
    row.Fetch.Status = state;
    row.Fetch.TotalLength = total;
    row.Fetch.CompletedLength = done;
    row.Fetch.DownloadSpeed = speed;
    return row;
  };
  // The last two are plain rows without a GID: for one the reply to the hand-off was lost, the
  // other was refused. Their text and kind must come from the row itself, as there is no fetched
  // status to read.
  BatchRow verified = tracked(S::Complete), failed = tracked(S::Error), code32 = tracked(S::Error),
           lost = tracked(S::Active), gone = tracked(S::Unknown), answerLost, refused;
  verified.Fetch.Sha1Verified = true;
  failed.Fetch.ErrorMessage = "Resource not found";
  code32.Fetch.ErrorCode = "32";
  lost.Fetch.Lost = true;
  gone.Fetch.ErrorMessage = "GID 1 is not found";
  answerLost.AnswerLost = true;
  refused.Download = u"refused: bad URI";
  // The second case has 10,000,000 bytes left at 1000 a second, so 10,000 s, which is 2:46:40; one
  // byte done rounds down to 0 %. In the third, 290 of 1000 must give 29 %, although 0.29 * 100 in
  // floating point falls just under 29 and would be cut to 28. Its speed is 0, so no time left can
  // be worked out and none is shown.
  struct Case {
    BatchRow row;
    QString text;
    FetchKind kind;
  } cases[] = {
      // 35 % of 100 MB at 2.1 MB/s: 65 MB left, 31 s.
      {tracked(S::Active, 100'000'000, 35'000'000, 2'100'000), "downloading 35 % · 2.1 MB/s · 0:31 left",
       FetchKind::Downloading},
      {tracked(S::Active, 10'000'001, 1, 1000), "downloading 0 % · 1.0 kB/s · 2:46:40 left",
       FetchKind::Downloading},
      {tracked(S::Active, 1000, 290, 0), "downloading 29 % · 0 bytes/s", FetchKind::Downloading},
      {tracked(S::Waiting), "waiting to download", FetchKind::Downloading},
      {verified, "done, SHA1 verified", FetchKind::Done},
      {tracked(S::Complete), "done, not verified", FetchKind::Done},
      {failed, "download failed: Resource not found", FetchKind::Failed},
      {code32, "download failed: the SHA1 does not match (aria2 error 32)", FetchKind::Failed},
      {lost, "unknown — check aria2", FetchKind::Unknown},
      {gone, "unknown — check aria2", FetchKind::Unknown},  // a GID aria2 no longer knows
      {answerLost, "unknown — check aria2", FetchKind::Unknown},
      {refused, "refused: bad URI", FetchKind::Failed},
      {BatchRow{}, "", FetchKind::None},
  };
  BatchRows rows;
  for (const Case& c : cases) {
    EXPECT_EQ(DownloadStateText(c.row), c.text);
    EXPECT_EQ(static_cast<int>(KindOf(c.row)), static_cast<int>(c.kind)) << c.text.toStdString();
    rows.Add({u"x"});
    // Add gives each row its own Id. Copying a case over the row would replace it with the default
    // one, so it is saved and put back, and the Ids stay distinct.
    std::uint64_t id = rows[rows.Size() - 1].Id;
    rows[rows.Size() - 1] = c.row;
    rows[rows.Size() - 1].Id = id;
  }
  // The summary has three groups for five kinds. Failed takes 3 failed and 3 unknown rows, since
  // both need the user's attention; downloading takes 3 active and 1 waiting; the empty row is not
  // counted.
  EXPECT_EQ(DownloadSummary(rows), "2 done · 6 failed · 4 downloading");
  EXPECT_EQ(DownloadsEndedText(rows), "Downloads ended: 2 done, 6 failed");
  BatchRow failure;
  failure.Status = BatchRow::State::Failure;
  failure.Failure = u"no pick code";
  EXPECT_EQ(RowStateText(failure), "failed: no pick code");
}

// Every button's and label's mnemonic is its own, and each reaches its control.
TEST_F(EnglishBatchTest, OneMnemonicPerControl) {
  // English has to come first: the pass in Chinese works by removing the translators, and nothing
  // puts them back.
  for (bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Chinese");
    if (!english) TearDown();
    // Opened anew for each language, after the switch, so its texts are made in that language.
    auto w = Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    std::map<QString, QString> owner;
    for (QWidget* control : w->findChildren<QWidget*>()) {
      auto* button = qobject_cast<QAbstractButton*>(control);
      auto* label = qobject_cast<QLabel*>(control);
      if (!button && !label) continue;
      const QString text = button ? button->text() : label->text();
      // Turns an ampersand in the text into its key, so "&Copy" gives Alt+C. Text without one
      // gives an empty sequence, and the control is passed over.
      const QKeySequence key = QKeySequence::mnemonic(text);
      if (key.isEmpty()) continue;
      const QString name = key.toString();
      EXPECT_EQ(owner.count(name), 0u)
          << name.toStdString() << ": " << text.toStdString() << " and " << owner[name].toStdString();
      owner[name] = text;
      if (button) {
        EXPECT_EQ(button->shortcut(), key) << text.toStdString();  // not replaced by another shortcut
      } else {
        ASSERT_NE(label->buddy(), nullptr) << text.toStdString();
        // Focus is put back on the table before each key, so the buddy can have it only because of
        // this key and not from an earlier step.
        w->Table->setFocus();
        QTest::keySequence(w.get(), key);
        EXPECT_TRUE(label->buddy()->hasFocus()) << text.toStdString();
      }
    }
    // Without a lower bound the loop would also pass if it found no mnemonics at all.
    EXPECT_GE(owner.size(), 11u);
  }
}

TEST_F(EnglishBatchTest, RemoveRowsByKeyAndMenuAndCopyTheSelectionWithCtrlC) {
  auto w = Open();
  w->AddInputs({kLink1, kUnknown, kLink2, kLink1});
  ASSERT_TRUE(AllDone(*w, 4));
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->Table->setFocus();

  SelectRows(*w, {1, 2});
  QTest::keyClick(w->Table, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), forms::ToQString(w->Rows().TabSeparated({1, 2})));

  SelectRows(*w, {1});
  QTest::keyClick(w->Table, Qt::Key_Delete);
  ASSERT_EQ(w->Rows().Size(), 3u);
  // kLink2 moves up from row 2 to row 1, leaving kLink1, kLink2, kLink1.
  EXPECT_EQ(w->Rows().Text(1, BatchRows::Input), kLink2);

  // The rows' menu: without a download, opening is off; remove takes the selection.
  SelectRows(*w, {0, 2});
  // Setting the current index also changes the selection, which is why the two rows are selected
  // again after it.
  w->Table->setCurrentIndex(w->Table->model()->index(0, 0));
  SelectRows(*w, {0, 2});
  // The caller owns the menu that RowMenu makes. Making it also brings the window's actions up to
  // date, so their enabled states are read only after this.
  std::unique_ptr<QMenu> menu(w->RowMenu());
  QStringList names;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) names << a->text();
  EXPECT_EQ(names, QStringList({"&Copy", "Open &folder", "Open fi&le", "&Retry", "R&emove"}));
  EXPECT_FALSE(w->OpenFileAction->isEnabled());
  EXPECT_FALSE(w->RetryAction->isEnabled());  // nothing failed among them
  // Removes rows 0 and 2 together. Taking row 0 out shifts the rest up, so removing by stale
  // numbers would leave the wrong link.
  w->RemoveAction->trigger();
  ASSERT_EQ(w->Rows().Size(), 1u);
  EXPECT_EQ(w->Rows().Text(0, BatchRows::Input), kLink2);

  QSignalSpy closed(w.get(), &QObject::destroyed);
  // Both keys only hide the window: the test's pointer still owns it, so it can be shown again for
  // the second key.
  for (QKeySequence key : {QKeySequence("Ctrl+W"), QKeySequence(Qt::Key_Escape)}) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keySequence(w->Table, key);
    EXPECT_FALSE(w->isVisible()) << key.toString().toStdString();
  }
}

// The rows through aria2 and a restart: hand-off, the summary, the notification, clear
// finished and open file, no second hand-off, and the list read back and re-attached.
TEST_F(EnglishBatchTest, DownloadedRowsSurviveARestartAndAreNeverQueuedTwice) {
  testing::Aria2Daemon daemon;
  ASSERT_TRUE(daemon.Start()) << "aria2c could not be started";
  std::string error;
  ASSERT_TRUE(ParseEndpointUrl(daemon.Endpoint().url, m_settings.DownloadManager, error)) << error;
  m_settings.DownloadManager.Secret = daemon.Endpoint().secret;
  const std::string dir = ::testing::TempDir() + "vessa-batch-state-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  // The folder does not exist at this point, so it has to be created on the way to the first save.
  const std::string store = dir + "/vessa/batch.jsonl";
  auto done = [](const BatchWindow& w, std::initializer_list<std::size_t> rows) {
    return SpinUntil(
        [&] {
          for (std::size_t row : rows)
            if (DownloadStateText(w.Rows()[row]) != "done, SHA1 verified") return false;
          return true;
        },
        30000);
  };
  // Asks the daemon and not the window, so a download queued twice shows here even if the rows do
  // not show it.
  auto tasks = [&] { return testing::KnownDownloads(daemon.Endpoint()).size(); };

  std::vector<QString> told;
  {
    auto w = std::make_unique<BatchWindow>(m_settings, 8, nullptr, store);
    // Collects the notifications in a list that outlives the window, so their number and text can
    // be checked.
    w->Notify = [&](const QString& text) { told.push_back(text); };
    w->show();
    w->AddInputs({kLink1, kUnknown, kLink2});
    ASSERT_TRUE(AllDone(*w, 3));
    SelectRows(*w, {0});
    w->HandOff();
    ASSERT_TRUE(done(*w, {0})) << ToUtf8(w->Rows()[0].Download);
    ASSERT_TRUE(SpinUntil([&] { return told.size() == 1; }, 10000));
    EXPECT_EQ(told[0], "Downloads ended: 1 done, 0 failed");
    EXPECT_EQ(w->Downloads->text(), "1 done · 0 failed · 0 downloading");

    // Opening the file goes to the desktop as a file URL of the downloaded file.
    std::vector<QUrl> opened;
    w->OpenUrl = [&](const QUrl& url) { opened.push_back(url); };
    w->Table->setCurrentIndex(w->Table->model()->index(0, 0));
    // Called for its effect on the actions: the menu is deleted at the end of this line, while
    // OpenFileAction and OpenFolderAction belong to the window and stay usable.
    std::unique_ptr<QMenu>(w->RowMenu());
    ASSERT_TRUE(w->OpenFileAction->isEnabled());
    w->OpenFileAction->trigger();
    w->OpenFolderAction->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(QFileInfo(opened[0].toLocalFile()).isFile()) << opened[0].toString().toStdString();
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(QFileInfo(opened[0].toLocalFile()).absolutePath()));

    // All of them again: the one with aria2 is left out, after asking.
    std::vector<QString> asked;
    // Records the question and declines it, so the number of tasks must stay at 1.
    w->Confirm = [&](const QString& q) {
      asked.push_back(q);
      return false;
    };
    // With nothing selected a hand-off covers all rows: row 0 is with aria2, row 1 failed and is
    // not counted, and row 2 is the other 1 in the question.
    w->Table->clearSelection();
    w->HandOff();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "1 of these rows are with aria2 already and are not sent again. Send the other 1?");
    EXPECT_EQ(tasks(), 1u);
    w->Confirm = [&](const QString&) { return true; };
    w->HandOff();
    ASSERT_TRUE(done(*w, {0, 2}));
    EXPECT_EQ(tasks(), 2u);
    SelectRows(*w, {0, 2});
    w->HandOff();  // every one is with aria2: nothing to ask
    EXPECT_EQ(w->StatusText(), "These rows are all with aria2 already; nothing was sent again.");
    EXPECT_EQ(tasks(), 2u);
    // The second batch gives a notification of its own. It is waited for while the window that
    // sends it still exists.
    ASSERT_TRUE(SpinUntil([&] { return told.size() == 2; }, 10000));
  }

  // Opened again: the rows come back re-attached to aria2's tasks by GID.
  {
    auto w = std::make_unique<BatchWindow>(m_settings, 8, nullptr, store);
    ASSERT_EQ(w->Rows().Size(), 3u);
    EXPECT_EQ(w->Rows().Text(1, BatchRows::Input), kUnknown);
    // Read straight after construction, with no waiting, so the failure comes from the store and
    // not from a new query.
    EXPECT_EQ(w->Rows()[1].Status, BatchRow::State::Failure);
    EXPECT_TRUE(done(*w, {0, 2}));
    EXPECT_EQ(w->Rows().Text(0, BatchRows::Sha1), ToUtf16(standin::FindDemoFile("vessademo1")->Sha1));
    // Takes out the two completed downloads and leaves the row that failed to resolve. The next
    // window finds one row, so the clearing reaches the store as well.
    w->ClearFinished();
    ASSERT_EQ(w->Rows().Size(), 1u);
    EXPECT_EQ(w->Rows().Text(0, BatchRows::Input), kUnknown);
  }
  {
    // A download aria2 no longer knows (purged) says so once the window asks.
    auto w = std::make_unique<BatchWindow>(m_settings, 8, nullptr, store);
    EXPECT_EQ(w->Rows().Size(), 1u);
  }
  // A stored row that claims to be downloading, 1 of 10 bytes, under a GID that this daemon never
  // gave out. It comes back as active and changes only when aria2 answers that it does not know
  // the GID.
  const std::string purged =
      R"({"input":"x","state":"result","outcome":"result","fileName":"f","telecomUrl":"http://127.0.0.1:9/f",)"
      R"("gid":"00000000000000aa","download":"sent","fetch":"active","total":"10","completed":"1"})"
      "\n";
  ASSERT_TRUE(WriteFileAtomically(store, purged).Ok);
  auto w = std::make_unique<BatchWindow>(m_settings, 8, nullptr, store);
  ASSERT_EQ(w->Rows().Size(), 1u);
  EXPECT_TRUE(SpinUntil([&] { return DownloadStateText(w->Rows()[0]) == "unknown — check aria2"; }, 10000))
      << DownloadStateText(w->Rows()[0]).toStdString();
  // The window works with the store, so it ends before the folder is deleted.
  w.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vessa
