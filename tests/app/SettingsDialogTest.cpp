// The settings dialog on the offscreen platform: the reader's checks, the atomic 0600
// save with unknown keys kept and the comment note, secrets in password fields, and the
// two tests against a real stand-in service and a real aria2c.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/SettingsDialog.h"
#include "json/Dictionary.h"
#include "json/JSON.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "tests/platform/forms/FormsTestApp.h"
#include "text/Utf.h"
#include "tools/StandIn.h"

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

TEST_F(SettingsDialogTest, RefusesWhatTheReaderRefusesWithItsMessageAndWritesNothing) {
  SettingsDialog d(m_path);
  d.show();
  Edit(d, "apiHost")->setText("api.example.com:0");
  EXPECT_FALSE(d.Save());
  EXPECT_EQ(d.ErrorText().toStdString(),
            m_path + ":2:14: \"apiHost\" must be host or host:port (port 1 to 65535)");
  EXPECT_FALSE(fs::exists(m_path));

  Edit(d, "apiHost")->setText("api.example.com:8080");
  Edit(d, "managerHost")->setText("127.0.0.1");
  Edit(d, "managerPort")->setText("0");
  EXPECT_FALSE(d.Save());
  EXPECT_EQ(d.ErrorText().toStdString(),
            m_path + ":14:13: \"downloadManager.port\" must be a port number from 1 to 65535");
  EXPECT_FALSE(fs::exists(m_path));

  Edit(d, "managerPort")->setText("6800");
  EXPECT_TRUE(d.Save());
  EXPECT_TRUE(d.ErrorText().isEmpty());
  EXPECT_EQ(d.SavedSettings().ApiHost, u"api.example.com:8080");
  EXPECT_EQ(d.SavedSettings().DownloadManager.Url(), "http://127.0.0.1:6800/jsonrpc");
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
  Edit(d, "testPickCode")->setText(Edit(d, "sharePrefix1")->text() + "vessademo1");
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

}  // namespace
}  // namespace vessa
