// The forms layer on Qt: dialogs (answered through the hook and for real), calls from a
// worker thread, clipboard, mouse pointer, text box and label notifications, browser.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <thread>

#include "forms/Forms.h"
#include "forms/FormsDialogs.h"
#include "platform/automation/BrowserObject.h"
#include "tests/forms/FormsTestApp.h"
#include "text/RuntimeError.h"

namespace vessa::forms {
namespace {

using vessa::testing::SpinUntil;
using vessa::testing::TestApp;

// Drives the forms layer under a live QApplication: message and input boxes, text limits,
// clipboard, mouse pointer, colours, widget notifications and the browser object. Boxes are tested
// in two ways. With a modal hook set, each MsgBox or InputBox call hands the hook a ModalBox and
// takes the returned string as the answer, so no window has to be closed. Without a hook the box
// is a real modal dialog, and a timer queued beforehand must find it and close it. The fixture
// creates the application before each test body, since Qt widgets cannot exist without one.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }
};

TEST_F(FormsTest, MessageBoxTitleAndIconByStyle) {
  struct Case {
    int style;
    std::u16string title;
    QMessageBox::Icon icon;
    // The title the box ends up with: an empty title falls back to the name given to the
    // FormsDialogs constructor, so the first and third cases show Vessa.
    std::u16string shown;
  } cases[] = {
      {vbOKOnly, u"", QMessageBox::NoIcon, u"Vessa"},
      {vbInformation, u"提示", QMessageBox::Information, u"提示"},
      {vbExclamation, u"", QMessageBox::Warning, u"Vessa"},
  };
  FormsDialogs dialogs(u"Vessa");
  std::vector<ModalBox> seen;
  // An empty answer is enough here, because the test looks only at what each box would have shown.
  dialogs.SetModalHook([&](const ModalBox& box) {
    seen.push_back(box);
    return std::u16string();
  });
  for (const Case& c : cases) dialogs.MsgBox(u"内容已复制到系统剪贴板！", c.style, c.title);
  // This has to stop the test on a mismatch, since the loop below uses positions in seen to index
  // cases.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, ModalBox::Message);
    EXPECT_EQ(seen[i].prompt, u"内容已复制到系统剪贴板！");
    EXPECT_EQ(seen[i].icon, cases[i].icon) << "style " << cases[i].style;
    EXPECT_EQ(seen[i].title, cases[i].shown) << "style " << cases[i].style;
  }
}

// Outside text in a box is shown as it stands, never as markup: the hook reads the format
// from the box that would show, and a real box renders the tags as characters.
TEST_F(FormsTest, BoxesShowOutsideTextAsPlainText) {
  // Besides tags, the sample has an entity, a double space and a line break. Rich text would
  // decode the first and collapse the other two, so an exact comparison catches each of these
  // losses.
  const std::u16string markup =
      u"<font size=6 color=red>big</font> <a href='file:///etc/passwd'>x</a><img src='/tmp/i.png'> &lt;  a\n "
      u"b";
  FormsDialogs dialogs(u"Vessa");
  std::vector<ModalBox> seen;
  dialogs.SetModalHook([&](const ModalBox& box) {
    seen.push_back(box);
    return std::u16string();
  });
  dialogs.MsgBox(markup, vbInformation, u"错误");
  dialogs.InputBox(markup, u"Ask");
  ASSERT_EQ(seen.size(), 2u);
  for (const ModalBox& box : seen) {
    EXPECT_EQ(box.format, Qt::PlainText);
    EXPECT_EQ(box.prompt, markup);
  }

  // An empty function takes the hook off, so the next MsgBox opens a real QMessageBox.
  dialogs.SetModalHook({});
  QString rendered;
  // Queued before MsgBox because that call does not return until the box is closed; the callback
  // runs from an event loop while the box is up. The spin covers the moment before the box has
  // become the active modal widget.
  QTimer::singleShot(0, [&] {
    SpinUntil([] { return QApplication::activeModalWidget() != nullptr; });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // The box may hold other labels, such as the one for the icon, so only a plain text label with
    // content counts. If the prompt were in another format, rendered would stay empty and the
    // comparison below would fail.
    for (QLabel* label : box->findChildren<QLabel*>())
      if (label->textFormat() == Qt::PlainText && !label->text().isEmpty()) rendered = label->text();
    box->accept();
  });
  dialogs.MsgBox(markup);
  EXPECT_EQ(rendered.toStdU16String(), markup);

  Label label;
  label.setText(ToQString(markup));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  TextBox tip;
  tip.SetToolTip(markup);
  // A Qt tooltip has no plain text switch: Qt guesses the format from the string. Markup therefore
  // has to be stored in a form that renders back to the original characters, and parsing it as
  // HTML shows what a reader would see.
  QTextDocument shown;
  shown.setHtml(tip.toolTip());
  EXPECT_EQ(shown.toPlainText().toStdU16String(), markup) << "the tooltip shows the characters";
  tip.SetToolTip(u"双击复制到剪贴板...");
  EXPECT_EQ(tip.toolTip(), "双击复制到剪贴板...") << "plain tooltips stay as they are";
}

// A huge prompt shows its beginning and a visible elision mark; a short one is untouched.
TEST_F(FormsTest, BoundedTextKeepsTheBeginning) {
  struct Case {
    std::u16string text, shown;
  } cases[] = {
      {u"short", u"short"},
      {std::u16string(2000, u'x'), std::u16string(2000, u'x')},
      {std::u16string(2001, u'x'), std::u16string(2000, u'x') + u"\n…"},
      {u"a\r\nb\r\nc\r\nd", u"a\r\nb\n…"},                                                // two lines at most
      {std::u16string(1999, u'x') + u"\U0001F600", std::u16string(1999, u'x') + u"\n…"},  // no half pair
  };
  // Length counts UTF-16 units: 2000 pass untouched, 2001 are cut to 2000 plus the mark. In the
  // last case 1999 letters and one surrogate pair make 2001 units, so a cut at 2000 would split
  // the pair and the text ends at 1999 instead.
  for (const Case& c : cases) EXPECT_EQ(BoundedText(c.text, 2000, 2), c.shown) << c.text.size();

  FormsDialogs dialogs(u"Vessa");
  std::u16string shown;
  dialogs.SetModalHook([&](const ModalBox& box) {
    shown = box.prompt;
    return std::u16string();
  });
  std::u16string huge;
  for (int i = 0; i < 200000; ++i) huge += u"Type mismatch: }\r\n";
  dialogs.MsgBox(huge);
  // Only an upper bound, the beginning and the mark are checked, so the exact limit MsgBox uses
  // can change below 3000 units without breaking this test.
  EXPECT_LT(shown.size(), 3000u);
  // Eighteen units are one whole repeated line: 16 characters, then CR and LF.
  EXPECT_EQ(shown.substr(0, 18), huge.substr(0, 18));
  EXPECT_EQ(shown.substr(shown.size() - 2), u"\n…");
}

// The multi-line box gives its text back exactly; the one-line box has no length limit
// and shows the beginning of a text set from code.
TEST_F(FormsTest, TextBoxesKeepTheirTextWhole) {
  // A Qt text document normalises these characters: its plain text turns a no-break space into a
  // space and the separators into line feeds. Text() must return them unchanged, so the document's
  // plain text alone cannot be its source.
  const std::u16string odd = u"A\u00A0B\u2028C\r\nD\rE";
  MultiLineTextBox multi;
  multi.SetText(odd);
  EXPECT_EQ(multi.Text(), odd);
  multi.show();
  EXPECT_FALSE(multi.toPlainText().isEmpty()) << "shown once visible";

  TextBox box;
  box.resize(100, 23);
  // The prefix is 9 characters long, so the whole text has 40028, more than the 32767 a QLineEdit
  // accepts by default.
  const std::u16string longUrl = u"http://h/" + std::u16string(40028 - 9, u'a');
  box.SetText(longUrl);
  EXPECT_EQ(box.Text(), longUrl);
  EXPECT_EQ(box.cursorPosition(), 0) << "the beginning shows";
  box.SetText(odd);
  EXPECT_EQ(box.Text(), odd);
}

// Without the hook the boxes are real modal dialogs; a timer plays the user.
TEST_F(FormsTest, RealModalBoxesBlockUntilAnswered) {
  FormsDialogs dialogs(u"Vessa");
  QString shownTitle;
  bool wasModal = false;
  // Queues the user's reply, so it must be called before the box it answers. The accept flag and
  // the text are captured by value because the callback runs after this lambda has returned; the
  // captured test locals outlive it.
  auto answer = [&](bool accept, const QString& text) {
    QTimer::singleShot(0, [&, accept, text] {
      SpinUntil([] { return QApplication::activeModalWidget() != nullptr; });
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      shownTitle = box->windowTitle();
      wasModal = box->isModal();
      // The value goes in before the dialog is closed, as the result is taken from it afterwards.
      // For a message box the cast gives null and the text is unused.
      if (auto* input = qobject_cast<QInputDialog*>(box)) input->setTextValue(text);
      if (auto* dialog = qobject_cast<QDialog*>(box)) accept ? dialog->accept() : dialog->reject();
    });
  };
  answer(true, {});
  dialogs.MsgBox(u"初始化失败，程序可能无法正常工作！");
  EXPECT_EQ(shownTitle, "Vessa");
  EXPECT_TRUE(wasModal);

  answer(true, "typed");
  EXPECT_EQ(dialogs.InputBox(u"Name?", u"Ask", u"default"), u"typed");
  EXPECT_EQ(shownTitle, "Ask");

  answer(false, "ignored");
  EXPECT_EQ(dialogs.InputBox(u"Name?", u"Ask", u"default"), u"") << "a cancelled input box gives empty text";
}

// The query runs on a worker thread and calls the dialogs from there.
TEST_F(FormsTest, WorkerThreadCallsRunOnTheGuiThread) {
  FormsDialogs dialogs(u"Vessa");
  bool onGuiThread = false;
  // The hook runs where the box would be shown, so the thread it sees is the one the call was
  // carried out on.
  dialogs.SetModalHook([&](const ModalBox&) {
    onGuiThread = QThread::currentThread() == qApp->thread();
    return std::u16string(u"answer");
  });
  std::u16string answer;
  bool done = false;
  std::thread worker([&] {
    dialogs.SetHourglass(true);
    dialogs.MsgBox(u"验证出错！");
    answer = dialogs.InputBox(u"?");
    dialogs.SetHourglass(false);
    done = true;
  });
  // The GUI thread must keep processing events here, since the worker's calls are carried out on
  // it. Joining straight away would leave each thread waiting for the other.
  EXPECT_TRUE(SpinUntil([&] { return done; }));
  worker.join();
  EXPECT_TRUE(onGuiThread);
  EXPECT_EQ(answer, u"answer");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FormsTest, HourglassIsSetOnceAndResetFully) {
  SetMousePointer(MousePointer::Hourglass);
  // Qt stacks override cursors, so a second push here would leave a wait cursor behind after the
  // single reset below.
  SetMousePointer(MousePointer::Hourglass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(CurrentMousePointer(), MousePointer::Hourglass);
  SetMousePointer(MousePointer::Default);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  SetMousePointer(MousePointer::Default);  // a reset without an hourglass is harmless
  EXPECT_EQ(CurrentMousePointer(), MousePointer::Default);
}

// The outer spaces and the non-ASCII characters must survive, and a cleared clipboard reads as
// empty text.
TEST_F(FormsTest, ClipboardTextRoundTrip) {
  SetClipboardText(u"  http://127.0.0.1/文件  ");
  EXPECT_EQ(GetClipboardText(), u"  http://127.0.0.1/文件  ");
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(GetClipboardText(), u"");
}

// In 0xC00000 the top byte of the three is 0xC0, or 192, and is blue; reading it as red would swap
// the channels. The other way, green 64 is 0x40 in the middle byte, giving 0x4000.
TEST_F(FormsTest, ColourValuesHaveRedInTheLowestByte) {
  EXPECT_EQ(ColorFromValue(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ColorFromValue(0xC00000), QColor(0, 0, 192));
  EXPECT_EQ(ColorFromValue(0xC0FFFF), QColor(255, 255, 192));
  EXPECT_EQ(ValueFromColor(QColor(0, 64, 0)), 0x4000u);
}

TEST_F(FormsTest, TextBoxAndLabelNotifications) {
  QWidget window;
  window.setMouseTracking(true);
  TextBox box(&window);
  Label label(&window);
  box.SetText(u"文本");
  EXPECT_EQ(box.Text(), u"文本");
  int dblClicks = 0, clicks = 0, moves = 0;
  QObject::connect(&box, &TextBox::DblClick, [&] { ++dblClicks; });
  QObject::connect(&label, &Label::Click, [&] { ++clicks; });
  QObject::connect(&label, &Label::MouseMove, [&] { ++moves; });
  label.resize(50, 20);
  window.show();

  QPointF at(5, 5);
  // The events are built by hand and delivered with sendEvent, which runs the handlers before it
  // returns, so the counters can be checked without spinning the event loop.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, box.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&box, &dbl);
  // The label gets a release with no press before it, and that alone must raise Click.
  QMouseEvent release(QEvent::MouseButtonRelease, at, label.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      {});
  QApplication::sendEvent(&label, &release);
  QMouseEvent move(QEvent::MouseMove, at, label.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(&label, &move);
  EXPECT_EQ(dblClicks, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(moves, 1);

  label.SetForeColor(0x0000FF);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(label.ForeColor(), 0x0000FFu);
}

// QDesktopServices calls its handler by slot name through the meta-object, so this class needs
// Q_OBJECT and a slot, and the .moc include at the end of the file.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(FormsTest, BrowserObjectOpensThePageThroughTheDesktop) {
  UrlCatcher catcher;
  // While this handler is set, https addresses go to the catcher and no real browser starts. It is
  // process-wide, so it is removed again before the catcher goes out of scope.
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  AutomationRegistry registry;
  RegisterBrowserObject(registry);
  auto browser = registry.CreateObject(u"internetexplorer.application");
  browser->Let(u"Visible", true);
  AutoValue page = std::u16string(u"https://feedback.example.com/vessa");
  CallByRef(*browser, u"Navigate", page);
  QDesktopServices::unsetUrlHandler("https");
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0].toString(), "https://feedback.example.com/vessa");
  EXPECT_TRUE(static_cast<BrowserObject&>(*browser).Visible());
  try {
    CallByRef(*browser, u"Quit");
    ADD_FAILURE() << "an unknown member must fail";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::NoSuchMember);
  }
}

}  // namespace
}  // namespace vessa::forms

#include "FormsTest.moc"
