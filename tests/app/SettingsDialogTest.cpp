// The settings dialog on the offscreen platform: refusals beside their fields, placeholders,
// one label column and fixed outcome lines, the atomic 0600 save with unknown keys kept and
// the comment note, secrets in password fields, and the
// two tests against a real stand-in service and a real aria2c.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/Languages.h"
#include "app/SettingsDialog.h"
#include "json/Dictionary.h"
#include "json/JSON.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "tests/forms/FormsTestApp.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace vessa {
namespace {

namespace fs = std::filesystem;
using testing::SpinUntil;
using testing::TestApp;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    m_dir = fs::temp_directory_path() / ("vessa-settings-dialog-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_path = (m_dir / "settings.json").string();
  }
  void TearDown() override { fs::remove_all(m_dir); }

  QLineEdit* Edit(SettingsDialog& d, const char* name) {
    auto* e = d.findChild<QLineEdit*>(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  QLabel* Label(SettingsDialog& d, const char* name) { return d.findChild<QLabel*>(name); }

  // Runs a test button and waits for its outcome.
  QString RunTest(SettingsDialog& d, const char* button) {
    QString outcome;
    bool done = false;
    auto connection = QObject::connect(&d, &SettingsDialog::TestFinished, &d, [&](const QString& text) {
      outcome = text;
      done = true;
    });
    d.findChild<QPushButton*>(button)->click();
    EXPECT_TRUE(SpinUntil([&] { return done; }, 30000)) << button;
    QObject::disconnect(connection);
    return outcome;
  }

  fs::path m_dir;
  std::string m_path;
};

// A refused value is marked beside its own field with the reason, in the dialog's
// language, and never with a place in a file that does not exist yet.
TEST_F(SettingsDialogTest, ARefusedValueIsMarkedBesideItsField) {
  struct Case {
    const char* field;
    const char* value;
    const char* chinese;
    const char* english;
  } cases[] = {
      {"apiHost", "api.example.com:0", "请填写主机或 主机:端口（端口 1 到 65535）。",
       "Enter a host, or host:port with a port from 1 to 65535."},
      {"checksum", "a b", "不能含有空格、# 或控制字符。", "Must not hold a space, # or a control character."},
      {"codePage", "NO-SUCH-CODEPAGE-9", "没有这个代码页。", "There is no such code page."},
      {"managerPort", "0", "端口须是 1 到 65535 的数字。", "The port must be a number from 1 to 65535."},
  };
  for (bool english : {false, true}) {
    LoadedTranslations loaded;
    if (english) {
      loaded = InstallTranslators(*QCoreApplication::instance(), "en_US.UTF-8");
      ASSERT_NE(loaded.English, nullptr);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + (english ? " (English)" : ""));
      SettingsDialog d(m_path);
      d.show();
      Edit(d, "managerHost")->setText("127.0.0.1");
      Edit(d, c.field)->setText(c.value);
      EXPECT_FALSE(d.Save());
      EXPECT_EQ(d.FieldError(c.field).toStdString(), english ? c.english : c.chinese);
      EXPECT_EQ(d.focusWidget(), Edit(d, c.field));
      for (const char* other : {"apiHost", "checksum", "codePage", "managerPort"}) {
        if (std::string_view(other) != c.field) {
          EXPECT_TRUE(d.FieldError(other).isEmpty()) << other;
        }
      }
      EXPECT_FALSE(d.ErrorText().contains(QString::fromStdString(m_path))) << d.ErrorText().toStdString();
      EXPECT_FALSE(fs::exists(m_path));
    }
    for (QTranslator* t : {loaded.QtStrings, loaded.English})
      if (t) {
        QCoreApplication::removeTranslator(t);
        delete t;
      }
  }
  // Put right, the mark goes and the save goes through.
  SettingsDialog d(m_path);
  d.show();
  Edit(d, "apiHost")->setText("api.example.com:0");
  EXPECT_FALSE(d.Save());
  Edit(d, "apiHost")->setText("api.example.com:8080");
  Edit(d, "managerHost")->setText("127.0.0.1");
  EXPECT_TRUE(d.Save()) << d.ErrorText().toStdString();
  EXPECT_TRUE(d.FieldError("apiHost").isEmpty());
  EXPECT_TRUE(d.ErrorText().isEmpty());
  EXPECT_EQ(d.SavedSettings().ApiHost, u"api.example.com:8080");
  EXPECT_EQ(d.SavedSettings().DownloadManager.Url(), "http://127.0.0.1:6800/jsonrpc");
}

// First run: the defaults are placeholder texts, not values; left so, they are not
// written out; the checksum is explained.
TEST_F(SettingsDialogTest, DefaultsShowAsPlaceholdersAndStayOutOfTheFile) {
  SettingsDialog d(m_path);
  d.SetFirstRun(true);
  d.show();
  for (const char* name :
       {"apiHost", "checksum", "sharePrefix1", "sharePrefix2", "sampleLink", "feedbackPage"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Edit(d, name)->text().isEmpty());
    EXPECT_FALSE(Edit(d, name)->placeholderText().isEmpty());
    EXPECT_FALSE(Edit(d, name)->placeholderText().contains("example.com"));
  }
  QLabel* note = Label(d, "checksumNote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains("checksum"));

  Edit(d, "checksum")->setText("abc1234");
  ASSERT_TRUE(d.Save()) << d.ErrorText().toStdString();
  EXPECT_EQ(ReadFile(m_path), "{\n  \"checksum\": \"abc1234\"\n}\n");
  EXPECT_EQ(d.SavedSettings().ApiHost, Settings().ApiHost);
}

// One label column for the three groups, two Test buttons alike, and outcomes on a line
// of their own that never moves a field.
TEST_F(SettingsDialogTest, GroupsShareOneColumnAndAnOutcomeMovesNoField) {
  SettingsDialog d(m_path);
  d.show();
  auto left = [&](const char* name) { return Edit(d, name)->mapTo(&d, QPoint(0, 0)).x(); };
  for (const char* name : {"checksum", "managerHost", "managerPort", "caption", "codePage"})
    EXPECT_EQ(left(name), left("apiHost")) << name;
  auto* service = d.findChild<QPushButton*>("testService");
  auto* manager = d.findChild<QPushButton*>("testManager");
  EXPECT_EQ(service->size(), manager->size());
  EXPECT_EQ(service->text(), manager->text());
  EXPECT_EQ(service->mapTo(&d, QPoint(service->width(), 0)).x(),
            manager->mapTo(&d, QPoint(manager->width(), 0)).x());

  std::vector<QPoint> before;
  for (QLineEdit* e : d.findChildren<QLineEdit*>()) before.push_back(e->mapTo(&d, QPoint(0, 0)));
  const QSize size = d.size();
  QString outcome = RunTest(d, "testManager");
  EXPECT_FALSE(outcome.isEmpty());
  RunTest(d, "testService");
  Edit(d, "testPickCode")->setText("x");
  Edit(d, "apiHost")->setText("127.0.0.1:1");
  QString failed = RunTest(d, "testService");
  EXPECT_TRUE(failed.startsWith(QStringLiteral("没有回复："))) << failed.toStdString();
  QCoreApplication::processEvents();
  std::vector<QPoint> after;
  for (QLineEdit* e : d.findChildren<QLineEdit*>()) after.push_back(e->mapTo(&d, QPoint(0, 0)));
  EXPECT_EQ(after, before);
  EXPECT_EQ(d.size(), size);
  EXPECT_EQ(Label(d, "serviceOutcome")->toolTip(), failed);
}

// A note that wraps shows all its lines: the form gave the row the height of fewer lines
// than the row's width needs, and the last line was cut off.
TEST_F(SettingsDialogTest, AWrappedNoteShowsEveryLine) {
  SettingsDialog d(m_path);
  d.show();
  QLabel* note = Label(d, "checksumNote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(SpinUntil([&] { return note->height() >= note->heightForWidth(note->width()); }, 5000))
      << note->height() << " < " << note->heightForWidth(note->width()) << " at width " << note->width();
  EXPECT_GT(note->heightForWidth(note->width()), note->fontMetrics().lineSpacing());  // it wraps
}

TEST_F(SettingsDialogTest, SavesWithMode0600KeepingUnknownKeysAndTheCommentedOriginal) {
  const std::string original =
      "{\n  // my notes\n  \"apiHost\": \"old.example.com\",\n  \"future\": [1, 2]\n}\n";
  std::ofstream(m_path) << original;
  chmod(m_path.c_str(), 0644);
  SettingsDialog d(m_path);
  d.show();
  QLabel* notes = Label(d, "notes");
  ASSERT_TRUE(notes->isVisible());
  EXPECT_TRUE(notes->text().contains(QString::fromStdString(m_path + ".bak"))) << notes->text().toStdString();
  // The reader names an unknown key and its place.
  EXPECT_TRUE(
      notes->text().contains(QString::fromStdString(m_path + ":4:3: unknown setting \"future\" is ignored")))
      << notes->text().toStdString();
  EXPECT_EQ(Edit(d, "apiHost")->text(), "old.example.com");

  Edit(d, "apiHost")->setText("new.example.com");
  Edit(d, "credential")->setText("u:p");
  ASSERT_TRUE(d.Save()) << d.ErrorText().toStdString();

  struct stat st {};
  ASSERT_EQ(stat(m_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(m_path + ".bak"), original);
  SettingsResult reread = LoadSettings(m_path, true);
  ASSERT_TRUE(reread.Ok) << reread.Error;
  EXPECT_EQ(reread.Values.ApiHost, u"new.example.com");
  EXPECT_EQ(reread.Values.Credential, u"u:p");
  Value back = ParseJson(ToUtf16(ReadFile(m_path)));
  ASSERT_NE(back.AsDictionary(), nullptr);
  EXPECT_EQ(ToJsonText(back.AsDictionary()->Item(u"future")), u"[1,2]");
}

// The download folder shows what the file says and stays there through a save of other
// fields; its chooser starts at it and what it picks is saved and read back; an empty
// field saves the default.
TEST_F(SettingsDialogTest, TheDownloadFolderIsKeptChosenAndSaved) {
  std::ofstream(m_path) << "{ \"downloadFolder\": \"/old/dl\" }\n";
  const QString chosen = QString::fromStdString((m_dir / "chosen").string());
  QString startedAt;
  auto reread = [&] {
    SettingsResult r = LoadSettings(m_path, true);
    EXPECT_TRUE(r.Ok) << r.Error;
    return r.Values.DownloadFolder;
  };
  SettingsDialog d(m_path);
  d.ChooseFolder = [&](const QString& start) {
    startedAt = start;
    return chosen;
  };
  EXPECT_EQ(Edit(d, "downloadFolder")->text(), "/old/dl");
  Edit(d, "caption")->setText("mine");
  ASSERT_TRUE(d.Save()) << d.ErrorText().toStdString();
  EXPECT_EQ(reread(), u"/old/dl") << "a save of another field lost the folder";

  d.findChild<QPushButton*>("chooseDownloadFolder")->click();
  EXPECT_EQ(startedAt, "/old/dl");
  EXPECT_EQ(Edit(d, "downloadFolder")->text(), chosen);
  ASSERT_TRUE(d.Save()) << d.ErrorText().toStdString();
  EXPECT_EQ(reread(), chosen.toStdU16String());
  SettingsDialog again(m_path);
  EXPECT_EQ(Edit(again, "downloadFolder")->text(), chosen);

  Edit(again, "downloadFolder")->clear();
  ASSERT_TRUE(again.Save()) << again.ErrorText().toStdString();
  EXPECT_EQ(reread(), u"") << "an empty field stands for the user's download folder";
}

TEST_F(SettingsDialogTest, ABackupOfTheOldSecretIsKeptOnlyWhereTheNoteSaysSo) {
  const std::string manager = "\"downloadManager\": {\"host\": \"127.0.0.1\", \"secret\": \"old-secret\"}";
  struct Case {
    const char* name;
    std::string text;
    bool backup;
  } cases[] = {
      {"plain", "{" + manager + "}\n", false},
      {"comments", "// mine\n{" + manager + "}\n", true},
      {"does not parse", "{" + manager + ",\n", true},
  };
  for (const Case& c : cases) {
    fs::remove(m_path + ".bak");
    std::ofstream(m_path, std::ios::trunc) << c.text;
    SettingsDialog d(m_path);
    d.show();
    const QString notes = Label(d, "notes")->text();
    EXPECT_EQ(notes.contains(QString::fromStdString(m_path + ".bak")), c.backup) << c.name;
    // The note says what the backup holds.
    EXPECT_EQ(notes.contains(QStringLiteral("旧的设置值（包括密钥）")), c.backup) << c.name;
    Edit(d, "managerHost")->setText("127.0.0.1");
    Edit(d, "managerSecret")->setText("new-secret");
    ASSERT_TRUE(d.Save()) << c.name << ": " << d.ErrorText().toStdString();
    EXPECT_EQ(ReadFile(m_path).find("old-secret"), std::string::npos) << c.name;
    EXPECT_EQ(fs::exists(m_path + ".bak"), c.backup) << c.name;
    if (c.backup) {
      EXPECT_EQ(ReadFile(m_path + ".bak"), c.text) << c.name;
    }
  }
}

TEST_F(SettingsDialogTest, SecretsAreInPasswordFieldsAndTheFirstRunSentenceShowsOnRequest) {
  SettingsDialog d(m_path);
  d.show();
  EXPECT_EQ(Edit(d, "credential")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Edit(d, "managerSecret")->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(Label(d, "firstRun")->isVisible());
  d.SetFirstRun(true);
  EXPECT_TRUE(Label(d, "firstRun")->isVisible());
  // Every field is named for assistive technology through its label.
  for (QLineEdit* e : d.findChildren<QLineEdit*>()) {
    bool labelled = false;
    for (QLabel* l : d.findChildren<QLabel*>()) labelled |= l->buddy() == e;
    EXPECT_TRUE(labelled) << e->objectName().toStdString();
  }
}

TEST_F(SettingsDialogTest, ServiceTestQueriesThePickCodeThroughTheRealQuery) {
  standin::Service service;
  ASSERT_TRUE(service.Start());
  SettingsDialog d(m_path);
  d.show();
  Edit(d, "apiHost")->setText(QString::fromStdString(service.HostPort()));

  EXPECT_EQ(RunTest(d, "testService"), QStringLiteral("请先填写一个提取码。"));
  // A refused setting is marked as a save marks it, and nothing is asked.
  Edit(d, "apiHost")->setText("h:0");
  Edit(d, "testPickCode")->setText("vessademo1");
  EXPECT_EQ(RunTest(d, "testService"), QStringLiteral("请改正标出的设置。"));
  EXPECT_FALSE(d.FieldError("apiHost").isEmpty());
  EXPECT_TRUE(service.Requests().empty());
  Edit(d, "apiHost")->setText(QString::fromStdString(service.HostPort()));
  Edit(d, "testPickCode")->setText(QString::fromStdU16String(Settings().SharePrefix1) + "vessademo1");
  EXPECT_EQ(RunTest(d, "testService"), QStringLiteral("成功：演示文件一.txt"));
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_NE(service.Requests()[0].Target.find("pickcode=vessademo1"), std::string::npos);

  // Return in the pick-code field runs the test too, and neither saves nor closes.
  bool finished = false;
  auto connection = QObject::connect(&d, &SettingsDialog::TestFinished, &d, [&] { finished = true; });
  d.activateWindow();
  Edit(d, "testPickCode")->setFocus();
  QTest::keyClick(Edit(d, "testPickCode"), Qt::Key_Return);
  EXPECT_TRUE(SpinUntil([&] { return finished; }, 30000));
  QObject::disconnect(connection);
  EXPECT_EQ(service.Requests().size(), 2u);
  EXPECT_TRUE(d.isVisible());

  service.Stop();
  QString refused = RunTest(d, "testService");
  // The cause in the dialog's language, as the main window's box says it.
  EXPECT_TRUE(refused.startsWith(QStringLiteral("没有回复：无法连接 ")) &&
              refused.endsWith(QStringLiteral("：连接被拒绝或主机不可达")))
      << refused.toStdString();
  EXPECT_TRUE(d.findChild<QPushButton*>("testService")->isEnabled());
  EXPECT_FALSE(fs::exists(m_path));  // a test saves nothing
}

TEST_F(SettingsDialogTest, ManagerTestAsksAria2ForItsVersionWithTheSecret) {
  testing::Aria2Daemon aria2;
  ASSERT_TRUE(aria2.Start());
  const Aria2Endpoint& e = aria2.Endpoint();
  const std::string port = e.url.substr(e.url.rfind(':') + 1, e.url.find("/jsonrpc") - e.url.rfind(':') - 1);
  SettingsDialog d(m_path);
  d.show();
  EXPECT_EQ(RunTest(d, "testManager"), QStringLiteral("没有设置下载管理器的主机。"));
  Edit(d, "managerHost")->setText("127.0.0.1");
  Edit(d, "managerPort")->setText(QString::fromStdString(port));
  Edit(d, "managerSecret")->setText(QString::fromStdString(e.secret));
  QString answered = RunTest(d, "testManager");
  EXPECT_TRUE(answered.startsWith(QStringLiteral("下载管理器应答，aria2 版本 1."))) << answered.toStdString();

  Edit(d, "managerSecret")->setText("wrong");
  QString refused = RunTest(d, "testManager");
  EXPECT_TRUE(refused.startsWith(QStringLiteral("下载管理器没有应答："))) << refused.toStdString();
  EXPECT_FALSE(refused.contains(QString::fromStdString(e.secret)));
}

// Answers the modal windows as they open, one action each, in order.
class ModalAnswers {
 public:
  explicit ModalAnswers(std::vector<std::function<void(QWidget*)>> actions) : m_actions(std::move(actions)) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w->property("answered").toBool() || m_next >= m_actions.size()) return;
      w->setProperty("answered", true);
      m_actions[m_next++](w);
    });
    m_timer.start();
  }
  std::size_t Answered() const { return m_next; }

 private:
  std::vector<std::function<void(QWidget*)>> m_actions;
  std::size_t m_next = 0;
  QTimer m_timer;
};

std::function<void(QWidget*)> Click(const char* button) {
  return [button](QWidget* box) {
    ASSERT_EQ(box->objectName(), "unreadableSettings");
    box->findChild<QPushButton*>(button)->click();
  };
}

// A settings file that cannot be read at start: the box's three choices.
TEST_F(SettingsDialogTest, AnUnreadableFileOffersTheDialogTheDefaultsOrQuit) {
  const std::string bad =
      "{\n  \"apiHost\": \"good.example.com\",\n  \"caption\": \"Mine\"\n  \"checksum\": \"x\n}\n";
  auto dialog = [&](bool save) {
    return [this, save](QWidget* w) {
      auto* d = qobject_cast<SettingsDialog*>(w);
      ASSERT_NE(d, nullptr);
      // The good keys are filled in and the bad line is named.
      EXPECT_EQ(Edit(*d, "apiHost")->text(), "good.example.com");
      EXPECT_EQ(Edit(*d, "caption")->text(), "Mine");
      EXPECT_TRUE(Edit(*d, "checksum")->text().isEmpty());  // not the broken value
      const QString notes = Label(*d, "notes")->text();
      EXPECT_TRUE(notes.contains(QString::fromStdString(m_path + ":4:15: unterminated string")))
          << notes.toStdString();
      if (!save) return d->reject();
      Edit(*d, "checksum")->setText("abc1234");
      d->accept();
    };
  };
  struct Case {
    const char* name;
    std::vector<std::function<void(QWidget*)>> answers;
    bool quit;
    std::u16string apiHost;
    bool rewritten;
  } cases[] = {
      {"defaults", {Click("startWithDefaults")}, false, Settings().ApiHost, false},
      {"quit", {Click("quit")}, true, {}, false},
      {"open and save", {Click("openSettings"), dialog(true)}, false, u"good.example.com", true},
      {"open, cancel, quit", {Click("openSettings"), dialog(false), Click("quit")}, true, {}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(m_path, std::ios::trunc) << bad;
    SettingsResult loaded = LoadSettings(m_path, true);
    ASSERT_FALSE(loaded.Ok);
    const std::size_t count = c.answers.size();
    ModalAnswers answers(std::move(c.answers));
    StartSettings start = AskAboutUnreadableSettings(loaded, m_path);
    EXPECT_EQ(answers.Answered(), count);
    EXPECT_EQ(start.Quit, c.quit);
    if (!c.quit) {
      EXPECT_EQ(start.Values.ApiHost, c.apiHost);
    }
    EXPECT_EQ(ReadFile(m_path) != bad, c.rewritten);
    if (c.rewritten) {
      EXPECT_EQ(ReadFile(m_path + ".bak"), bad);
      EXPECT_EQ(start.Values.Checksum, u"abc1234");
      EXPECT_EQ(start.Values.Caption, u"Mine");
    }
  }
}

}  // namespace
}  // namespace vessa
