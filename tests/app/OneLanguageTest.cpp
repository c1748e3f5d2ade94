// One language per screen, under the locale the test is started in (LANG, LC_ALL; the
// locales come from a private LOCPATH): every window and dialog shows the program's and
// Qt's texts in one language, and no caption of the main window is cut.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QTranslator>
#include <clocale>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/AboutBox.h"
#include "app/BatchWindow.h"
#include "app/Languages.h"
#include "app/SettingsDialog.h"
#include "app/WindowExtras.h"
#include "app/frmVessa.h"
#include "forms/FormsDialogs.h"
#include "tests/forms/FormsTestApp.h"
#include "tests/support/RecordingDialogs.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using testing::SpinUntil;
using testing::TestApp;

// Captions a person reads: titles, labels, buttons, menu entries, headers, placeholders
// and tooltips; not the data in text boxes.
QStringList Captions(QWidget* root) {
  QStringList out{root->windowTitle(), root->toolTip()};
  auto add = [&](QWidget* w) {
    if (!w->isVisibleTo(root) && w != root) return;
    out << w->toolTip();
    if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) out << g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->placeholderText();
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    if (auto* m = qobject_cast<QMenu*>(w))
      for (QAction* a : m->actions()) out << a->text();
    if (auto* g = qobject_cast<GoldButton*>(w)) out << forms::ToQString(g->Caption());
    if (auto* t = qobject_cast<QTableView*>(w))
      for (int c = 0; t->model() && c < t->model()->columnCount(); ++c)
        out << t->model()->headerData(c, Qt::Horizontal).toString();
  };
  add(root);
  for (QWidget* w : root->findChildren<QWidget*>()) add(w);
  out.removeAll(QString());
  return out;
}

bool HasCjk(const QString& text) {
  for (QChar c : text)
    if ((c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF))
      return true;
  return false;
}

// An English word in a Chinese screen: a run of two or more ASCII letters that is not a
// name, an abbreviation or a parameter name the Chinese texts keep, nor a piece of a path
// ("/file/").
QString EnglishWordIn(const QString& text) {
  static const QStringList kKept = {"Vessa", "SHA", "aria", "API", "RPC", "JSON", "URL", "URLs", "host",
                                    "port", "http", "https", "ftp", "Quorvin", "jsonl", "txt", "Ctrl",
                                    "Shift", "F", "Delete", "UTF", "checksum",
                                    // a member name of the service's reply
                                    "DownloadUrl"};
  static const QRegularExpression word(QStringLiteral("(?<![/A-Za-z])[A-Za-z]{2,}"));
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const QString w = it.next().captured();
    if (!kKept.contains(w)) return w;
  }
  return {};
}

class OneLanguageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestApp();
    s_locale = MessagesLocale();
    s_chinese = KeepsChineseTexts(s_locale);
    s_loaded = InstallTranslators(*QCoreApplication::instance(), s_locale);
  }

  // Every caption of the screen in the locale's language; names the screen and the text.
  static void ExpectOneLanguage(const char* screen, const QStringList& captions) {
    for (const QString& text : captions) {
      if (s_chinese)
        EXPECT_EQ(EnglishWordIn(text).toStdString(), "") << screen << ": " << text.toStdString();
      else
        EXPECT_FALSE(HasCjk(text)) << screen << ": " << text.toStdString();
    }
  }

  // Runs `open`, which opens a modal widget, and collects that widget's captions.
  static QStringList CaptionsOfModal(const std::function<void()>& open) {
    QStringList captions;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        timer.stop();
        captions = Captions(modal);
        modal->close();
      }
    });
    timer.start();
    open();
    return captions;
  }

  std::unique_ptr<frmVessa> Window() {
    frmVessaConfig config = frmVessaConfig::FromSettings(Settings());
    config.OpenSession = [] { return true; };
    auto w = std::make_unique<frmVessa>(config, m_dialogs, m_registry);
    w->SetMonitorPower([] {});
    TranslateWindow(*w);
    w->show();
    return w;
  }

  static inline std::string s_locale;
  static inline bool s_chinese = false;
  static inline LoadedTranslations s_loaded;
  forms::FormsDialogs m_dialogs{u"Vessa"};
  AutomationRegistry m_registry;
};

TEST_F(OneLanguageTest, TheLocaleIsInstalledAndPicksTheLanguage) {
  // The locale is a real one (from LOCPATH), as a user's would be.
  ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << s_locale;
  EXPECT_EQ(s_loaded.English != nullptr, !s_chinese) << s_locale;
  EXPECT_EQ(s_loaded.QtStrings != nullptr, s_chinese) << s_locale;
}

TEST_F(OneLanguageTest, EveryWindowAndDialogSpeaksOneLanguage) {
  auto w = Window();
  ExpectOneLanguage("main window", Captions(w.get()));

  WindowExtrasOptions options;
  options.SettingsPath = (std::filesystem::temp_directory_path() / "vessa-one-language-none.json").string();
  options.OpenBatch = [] {};
  auto* extras = new WindowExtras(*w, std::move(options));
  QMenu* menu = extras->BuildContextMenu();
  ExpectOneLanguage("window menu", Captions(menu));
  delete menu;

  // Qt's own texts: a text box's menu and a message box's buttons.
  std::unique_ptr<QMenu> edit(w->txtCode->createStandardContextMenu());
  ExpectOneLanguage("text box menu", Captions(edit.get()));
  QMessageBox box(QMessageBox::Information, "", "",
                  QMessageBox::Ok | QMessageBox::Save | QMessageBox::Cancel);
  ExpectOneLanguage("message box", Captions(&box));

  ExpectOneLanguage("About box", CaptionsOfModal([&] { ShowAboutBox(w.get()); }));
  ExpectOneLanguage(
      "settings dialog", CaptionsOfModal([] {
        SettingsDialog dialog((std::filesystem::temp_directory_path() / "vessa-one-language.json").string());
        dialog.exec();
      }));

  BatchWindow batch(Settings(), 1);
  batch.show();
  ExpectOneLanguage("batch window", Captions(&batch));
  std::unique_ptr<QMenu> rows(batch.RowMenu());
  ExpectOneLanguage("batch rows menu", Captions(rows.get()));
}

// Messages of the core in a window: a Read without a reply and a reply of another shape
// give their boxes in the window's language, and so do the batch rows that fail so.
TEST_F(OneLanguageTest, TheCoresMessagesComeInTheWindowsLanguage) {
  std::string body;
  httplib::Server server;
  server.Get("/",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::jthread serving([&] { server.listen_after_bind(); });
  struct Stop {
    httplib::Server& s;
    ~Stop() { s.stop(); }
  } stop{server};

  test::RecordingDialogs recorded;
  TranslatedDialogs dialogs(recorded);
  Settings settings;
  settings.ApiHost = u"127.0.0.1:" + ToUtf16(std::to_string(port));
  frmVessa w(frmVessaConfig::FromSettings(settings), dialogs, m_registry);
  TranslateWindow(w);
  BatchWindow batch(settings, 1);
  for (const char* reply : {"", R"({"State":true,"DownloadUrl":[1,2,3]})"}) {
    body = reply;
    recorded.Log.clear();
    w.ReadLink(u"vessademo1");
    ASSERT_EQ(recorded.Log.size(), 1u) << reply;
    ExpectOneLanguage("Read box", {QString::fromStdString(recorded.Log[0]).mid(4)});  // after "msg("
    batch.AddInputs({u"vessademo1"});
    ASSERT_TRUE(SpinUntil([&] { return batch.Rows().Done() == batch.Rows().Size(); }, 20000));
    ExpectOneLanguage("batch row", {forms::ToQString(batch.Rows()[batch.Rows().Size() - 1].Failure)});
  }
}

int InkWidth(QWidget* widget) {
  const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Inside any frame; the background is taken in the bottom right corner.
  const QImage image = shot.copy(3, 3, shot.width() - 6, shot.height() - 6);
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) left = std::min(left, x), right = std::max(right, x);
  return right < left ? 0 : right - left + 1;
}

// Whether the caption of a label or button is drawn in full: it fits the text room by its
// metrics, and the widget's ink is as wide as that of a twin far wider than the caption.
void ExpectWhole(QWidget* widget, QWidget* twin, const QString& text, const QFont& font, int room) {
  const std::string name = widget->objectName().toStdString() + " \"" + text.toStdString() + "\"";
  EXPECT_LE(QFontMetrics(font).horizontalAdvance(text), room) << name;
  twin->resize(600, widget->height());
  // A pixel apart where the caption is centred on another half pixel; a cut one loses a letter.
  EXPECT_NEAR(InkWidth(widget), InkWidth(twin), 1) << name;
}

TEST_F(OneLanguageTest, NoCaptionOfTheMainWindowIsCut) {
  auto w = Window();
  for (QLabel* label : w->Label1) {
    QLabel twin(label->text());
    twin.setFont(label->font());
    twin.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ExpectWhole(label, &twin, label->text(), label->font(), label->contentsRect().width());
  }
  for (GoldButton* b : {w->cmdGetURL, w->Command3, w->Command4, w->Command5, w->cmdTD1, w->cmdTD2, w->cmdTD3,
                        w->GoldButton3}) {
    GoldButton twin(nullptr);
    twin.SetFont(b->Font());
    twin.SetCaption(b->Caption());
    // The button draws its caption between 4 pixels from either side.
    ExpectWhole(b, &twin, forms::ToQString(b->Caption()), b->Font()->ToQFont(), b->width() - 8);
  }
}

}  // namespace
}  // namespace vessa
