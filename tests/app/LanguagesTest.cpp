// Languages: which locales keep the Chinese texts, the English translation, Qt's own
// strings from Debian's translations, and the window's texts byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QTranslator>

#include "app/Languages.h"
#include "app/frmVessa.h"
#include "forms/FormsDialogs.h"
#include "net/FailureCause.h"
#include "tests/forms/FormsTestApp.h"
#include "tests/support/RecordingDialogs.h"
#include "text/Utf.h"
#include "workflow/BatchRows.h"
#include "workflow/Workflow.h"

namespace vessa {
namespace {

using testing::TestApp;

// Every text the window shows, in one list: labels, captions, tooltips.
std::vector<std::string> WindowTexts(frmVessa& w) {
  // The order is fixed, as tests compare the whole list or pick by index: six labels (0 to 5),
  // four buttons (6 to 9), then three tooltips (10 to 12). So texts[6] is the caption of cmdGetURL
  // and texts[10] the tooltip of txtCode.
  std::vector<std::string> out;
  for (QLabel* l : w.Label1) out.push_back(l->text().toStdString());
  for (GoldButton* b : {w.cmdGetURL, w.Command3, w.cmdTD1, w.GoldButton3})
    out.push_back(ToUtf8(b->Caption()));
  out.push_back(w.txtCode->toolTip().toStdString());
  out.push_back(w.Text3(0)->toolTip().toStdString());
  out.push_back(w.LabelLinkTavrel->toolTip().toStdString());
  return out;
}

// Translators are installed on the one application object that all tests share, so m_loaded keeps
// hold of them until TearDown takes them out again.
class LanguagesTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }
  // Tests also call this by hand between two locales. It leaves the deleted pointers in m_loaded,
  // so a caller must then clear m_loaded or call Install again, or the next TearDown deletes them
  // twice.
  void TearDown() override {
    for (QTranslator* t : {m_loaded.QtStrings, m_loaded.English})
      if (t) {
        QCoreApplication::removeTranslator(t);
        delete t;
      }
  }
  // Overwrites m_loaded without removing what it held; with translators still installed, call
  // TearDown first.
  void Install(const std::string& locale) {
    m_loaded = InstallTranslators(*QCoreApplication::instance(), locale);
  }

  // Needs Install to have run, since the texts are looked up here. Whatever `messages` held is
  // replaced by the recorder's log.
  std::vector<std::string> TranslatedWindowAndMessages(std::vector<std::string>& messages) {
    forms::FormsDialogs forms{u"Vessa"};
    AutomationRegistry registry;
    frmVessaConfig config;
    config.OpenSession = [] { return true; };
    frmVessa w(config, forms, registry);
    TranslateWindow(w);
    test::RecordingDialogs recorder;
    // The recorder sits behind the translating dialogs, so its log holds the texts as a user would
    // see them.
    TranslatedDialogs dialogs(recorder);
    dialogs.MsgBox(u"出错信息：file gone", vbInformation, u"错误");
    dialogs.MsgBox(u"内容已复制到系统剪贴板！", vbInformation, u"提示");
    dialogs.MsgBox(u"初始化失败，程序可能无法正常工作！", vbOKOnly, u"");
    messages = recorder.Log;
    return WindowTexts(w);
  }

  LoadedTranslations m_loaded;
};

// "Cz_XX" guards against taking every name that begins with C for the C locale; "zh" alone,
// without a territory, still counts as Chinese.
TEST_F(LanguagesTest, WhichLocalesKeepTheChineseTexts) {
  struct Case {
    const char* locale;
    bool chinese;
  } cases[] = {
      {"C", true},           {"POSIX", true},        {"C.UTF-8", true}, {"C.utf8", true},
      {"zh_CN.UTF-8", true}, {"zh_TW.Big5", true},   {"zh", true},      {"en_US.UTF-8", false},
      {"de_DE@euro", false}, {"ja_JP.UTF-8", false}, {"Cz_XX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepsChineseTexts(c.locale), c.chinese) << c.locale;
}

// LC_ALL outranks LC_MESSAGES, which outranks LANG. A null here means unset, and an empty value
// counts as unset too: the last row falls through two of them to "en_US.UTF-8". With nothing set
// the answer is "C".
TEST_F(LanguagesTest, TheMessagesLocaleFollowsThePosixOrder) {
  struct Case {
    const char *all, *messages, *lang, *expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "C"},
      {nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8"},
      {nullptr, "zh_CN.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8"},
      {"C", "zh_CN.UTF-8", "de_DE.UTF-8", "C"},
      {"", "", "en_US.UTF-8", "en_US.UTF-8"},
  };
  auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  for (const Case& c : cases) {
    set("LC_ALL", c.all);
    set("LC_MESSAGES", c.messages);
    set("LANG", c.lang);
    EXPECT_EQ(MessagesLocale(), c.expected);
  }
  // The last row leaves all three variables in the process's environment, where later tests would
  // read them.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

TEST_F(LanguagesTest, ChineseLocalesKeepEveryTextByteForByte) {
  const std::vector<std::string> expectedWindow = {
      "\xE6\x8F\x90\xE5\x8F\x96\xE7\xA0\x81\xE6\x88\x96\xE8\x80\x85\xE5\xAE\x8C\xE6\x95\xB4\xE9\x93\xBE\xE6"
      "\x8E\xA5\xEF\xBC\x9A",  // 提取码或者完整链接：
      "文件名：",
      "SHA1值：",
      "电信链接：",
      "网通链接：",
      "备份链接：",
      "读取",
      "复制",
      "迅雷下载",
      "关闭显示器，休息一下",
      "双击从剪贴板中复制...",
      "双击复制到剪贴板...",
      "点击此处反馈问题..."};
  // Each entry reads flags, title, text: 64 is vbInformation, 0 is vbOKOnly, and the empty title
  // stays empty.
  const std::vector<std::string> expectedMessages = {"msg(64|错误|出错信息：file gone)",
                                                     "msg(64|提示|内容已复制到系统剪贴板！)",
                                                     "msg(0||初始化失败，程序可能无法正常工作！)"};
  for (const char* locale : {"C", "C.UTF-8", "zh_CN.UTF-8"}) {
    Install(locale);
    EXPECT_EQ(m_loaded.English, nullptr) << locale;
    EXPECT_NE(m_loaded.QtStrings, nullptr) << locale;  // Qt's OK and Cancel in Chinese too
    std::vector<std::string> messages;
    EXPECT_EQ(TranslatedWindowAndMessages(messages), expectedWindow) << locale;
    EXPECT_EQ(messages, expectedMessages) << locale;
    TearDown();
    // The fixture's own TearDown still runs after the test; cleared pointers keep it from deleting
    // the last locale's translators again.
    m_loaded = {};
  }
}

TEST_F(LanguagesTest, OtherLocalesGetEnglishAndQtSpeaksTheDesktopsLanguage) {
  // Both outrank LANG, so either one left set could hide the en_US value.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "en_US.UTF-8", 1);
  Install(MessagesLocale());
  unsetenv("LANG");
  ASSERT_NE(m_loaded.English, nullptr);
  std::vector<std::string> messages;
  std::vector<std::string> texts = TranslatedWindowAndMessages(messages);
  EXPECT_EQ(texts[0], "Pick code or full link:");
  EXPECT_EQ(texts[6], "Read");
  EXPECT_EQ(texts[10], "Double-click to paste from the clipboard...");
  // The file's part after the colon is no fixed text and must come through unchanged behind the
  // translated prefix.
  EXPECT_EQ(messages[0], "msg(64|Error|Error: file gone)");
  EXPECT_EQ(messages[1], "msg(64|Notice|Copied to the clipboard.)");
  // Every cause the window may give for a Read without a reply object, every template of
  // a reply's message box and of a failed batch row has its English.
  std::vector<std::u16string_view> patterns = mGetJson::CauseTemplates();
  for (const auto& more : {ReplyMessageTemplates(), FailureTemplates()})
    patterns.insert(patterns.end(), more.begin(), more.end());
  for (std::u16string_view pattern : patterns) {
    const QByteArray source = forms::ToQString(pattern).toUtf8();
    const QString english = QCoreApplication::translate("Messages", source.constData());
    // translate() hands back its source when it finds no entry, so an equal text means a missing
    // translation.
    EXPECT_NE(english, QString::fromUtf8(source)) << source.constData();
    // A template with two % marks must keep two in English, or an argument would have no place to
    // go.
    EXPECT_EQ(english.count(QLatin1Char('%')), QString::fromUtf8(source).count(QLatin1Char('%')))
        << source.constData();
  }
  // Takes the English out before Install replaces the pointers to it.
  TearDown();

  // A Chinese desktop: Qt's own buttons in Chinese, from Debian's Qt translations.
  Install("zh_CN.UTF-8");
  ASSERT_NE(m_loaded.QtStrings, nullptr);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

}  // namespace
}  // namespace vessa
