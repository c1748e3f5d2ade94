// Locale rules, translators, and the window's texts through them.
#include "app/Languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

#include "app/frmVessa.h"
#include "forms/Forms.h"

namespace vessa {

namespace {

// The window's own texts (its stored definition and its code), listed for Qt Linguist.
[[maybe_unused]] constexpr const char* kWindowTexts[] = {
    QT_TRANSLATE_NOOP("frmVessa", "提取码或者完整链接："),
    QT_TRANSLATE_NOOP("frmVessa", "读取"),
    QT_TRANSLATE_NOOP("frmVessa", "文件名："),
    QT_TRANSLATE_NOOP("frmVessa", "SHA1值："),
    QT_TRANSLATE_NOOP("frmVessa", "电信链接："),
    QT_TRANSLATE_NOOP("frmVessa", "网通链接："),
    QT_TRANSLATE_NOOP("frmVessa", "备份链接："),
    QT_TRANSLATE_NOOP("frmVessa", "复制"),
    QT_TRANSLATE_NOOP("frmVessa", "迅雷下载"),
    QT_TRANSLATE_NOOP("frmVessa", "关闭显示器，休息一下"),
    QT_TRANSLATE_NOOP("frmVessa", "点击此处反馈问题..."),
    QT_TRANSLATE_NOOP("frmVessa", "双击从剪贴板中复制..."),
    QT_TRANSLATE_NOOP("frmVessa", "双击复制到剪贴板..."),
};

// QT_TRANSLATE_NOOP leaves each literal as it is and only marks it for Qt Linguist's extraction.
// The lookup goes by context and exact source text, so an entry must match the text passed at run
// time character for character, punctuation and spaces included; otherwise that message shows in
// Chinese under every locale.
[[maybe_unused]] constexpr const char* kMessages[] = {
    QT_TRANSLATE_NOOP("Messages", "初始化失败，程序可能无法正常工作！"),
    QT_TRANSLATE_NOOP("Messages", "解析出错"),
    QT_TRANSLATE_NOOP("Messages", "出错信息："),
    QT_TRANSLATE_NOOP("Messages", "错误"),
    QT_TRANSLATE_NOOP("Messages", "内容已复制到系统剪贴板！"),
    QT_TRANSLATE_NOOP("Messages", "提示"),
    QT_TRANSLATE_NOOP("Messages", "验证出错！"),
    QT_TRANSLATE_NOOP("Messages", "未知——请查看 aria2"),  // kAria2StateUnknown
    QT_TRANSLATE_NOOP("Messages",
                      "要下载，请先安装 aria2（PATH 上没有 aria2c）"),  // frmVessa's kInstallAria2Words
    // Why a Read gave no reply object (net/FailureCause.cpp), and the hand-off (frmVessa).
    QT_TRANSLATE_NOOP("Messages", "无法连接 %1：连接被拒绝或主机不可达"),
    QT_TRANSLATE_NOOP("Messages", "%1 在 %2 秒内没有回答"),
    QT_TRANSLATE_NOOP("Messages", "%1 在 %2 毫秒内没有回答"),
    QT_TRANSLATE_NOOP("Messages", "找不到主机 %1"),
    QT_TRANSLATE_NOOP("Messages", "找不到代理服务器"),
    QT_TRANSLATE_NOOP("Messages", "无法连接代理服务器：连接被拒绝或不可达"),
    QT_TRANSLATE_NOOP("Messages", "代理服务器不接受凭据（HTTP 407）"),
    QT_TRANSLATE_NOOP("Messages", "%1 不接受凭据（HTTP 401）"),
    QT_TRANSLATE_NOOP("Messages", "服务器的回复超过 %2 字节，已停止读取。"),
    QT_TRANSLATE_NOOP("Messages", "查询在 %2 秒 内没有完成，已停止。"),
    QT_TRANSLATE_NOOP("Messages", "查询在 %2 毫秒 内没有完成，已停止。"),
    QT_TRANSLATE_NOOP("Messages", "查询已取消"),
    QT_TRANSLATE_NOOP("Messages", "%1 的证书不受信任"),
    QT_TRANSLATE_NOOP("Messages", "与 %1 的安全连接失败"),
    QT_TRANSLATE_NOOP("Messages", "%1 提前关闭了连接"),
    QT_TRANSLATE_NOOP("Messages", "与 %1 的连接被重置"),
    QT_TRANSLATE_NOOP("Messages", "%1 没有给出有效的 HTTP 回答"),
    QT_TRANSLATE_NOOP("Messages", "API 主机或请求不是有效的网址"),
    QT_TRANSLATE_NOOP("Messages", "API 主机的端口不是 1 到 65535 之间的数"),
    QT_TRANSLATE_NOOP("Messages", "内存不足"),
    QT_TRANSLATE_NOOP("Messages", "查询失败（错误 %2）"),
    QT_TRANSLATE_NOOP("Messages", "%1 回答 HTTP %2"),
    QT_TRANSLATE_NOOP("Messages", "回复在 %2 字节后中断"),
    QT_TRANSLATE_NOOP("Messages", "%1 的回复是空的"),
    QT_TRANSLATE_NOOP("Messages", "回复不是 JSON（%2）"),
    QT_TRANSLATE_NOOP("Messages", "回复不是 JSON"),
    // A reply of another shape (workflow/Workflow.cpp), a failed batch row (BatchRows.cpp).
    QT_TRANSLATE_NOOP("Messages", "出错信息：%1"),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：顶层是数组，不是对象"),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：\"%1\" 不是真假值"),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：\"%1\" 不是文本"),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：缺少 \"%1\""),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：\"%1\" 不是数组"),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：\"%1\" 不足三项"),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：\"DownloadUrl\" 第 %1 项不是对象"),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：\"DownloadUrl\" 第 %1 项的 \"Url\" 不是文本"),
    QT_TRANSLATE_NOOP("Messages", "回复格式不对：无法读取"),
    QT_TRANSLATE_NOOP("Messages", "没有提取码"),
    QT_TRANSLATE_NOOP("Messages", "没有回复对象"),
    QT_TRANSLATE_NOOP("Messages", "交给下载工具失败：%1"),
    QT_TRANSLATE_NOOP("Messages", "已交给下载工具。"),
    QT_TRANSLATE_NOOP("Messages", "设置还没有填写：请在设置中填写服务的 API 主机和校验值。"),
};

// Must stay equal to its own entry in kMessages, colon included, because MessageText looks it up
// separately from what follows it.
constexpr std::u16string_view kFailurePrefix = u"出错信息：";

// The Chinese source text is itself the key. When no installed translator has an entry, Qt returns
// that source text, so a missing translation shows as Chinese and not as an empty string.
QString Translate(const char* context, std::u16string_view text) {
  // The UTF-8 temporary lives until the end of the full expression, so the pointer stays valid for
  // the whole call.
  return QCoreApplication::translate(context, forms::ToQString(text).toUtf8().constData());
}

std::u16string Translated(const char* context, std::u16string_view text) {
  return forms::FromQString(Translate(context, text));
}

// A failure prompt carries details that no table can list, so only its fixed start is translated.
// For 出错信息：timeout the first five UTF-16 units are looked up and "timeout" is appended unchanged.
// Other prompts must match an entry as a whole.
std::u16string MessageText(std::u16string_view prompt) {
  if (prompt.starts_with(kFailurePrefix))
    return Translated("Messages", kFailurePrefix) + std::u16string(prompt.substr(kFailurePrefix.size()));
  return Translated("Messages", prompt);
}

// The text now on the label is the lookup key, so the label must still hold its Chinese source
// text. Text already in English normally has no entry and stays as it is.
void TranslateLabel(QLabel* label) {
  label->setText(WindowText(forms::FromQString(label->text())));
  if (!label->toolTip().isEmpty()) label->setToolTip(WindowText(forms::FromQString(label->toolTip())));
}

}  // namespace

// A variable set to an empty string counts as unset: with LC_ALL empty, LC_MESSAGES unset and
// LANG=en_US.UTF-8 the result is en_US.UTF-8. The charset suffix is kept here and cut off by
// KeepsChineseTexts.
std::string MessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "C";
}

bool KeepsChineseTexts(std::string_view locale) {
  if (locale.starts_with("zh")) return true;
  // Cuts the charset and modifier: C.UTF-8 becomes C, and a name with neither is kept whole, since
  // substr accepts npos. The comparison below is then exact, so another name that merely begins
  // with C does not match, and an empty locale gives false.
  std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

// Only one branch runs, so at most one field of the result is set. Call this before
// TranslateWindow, which looks its texts up once and does not follow translators installed later.
LoadedTranslations InstallTranslators(QCoreApplication& app, const std::string& locale) {
  // One language per screen: Qt's own strings (OK, Cancel, the text boxes' menu) follow
  // the program's texts, so a C or POSIX locale gets Qt's Chinese too and every other
  // locale Qt's built-in English.
  LoadedTranslations loaded;
  if (KeepsChineseTexts(locale)) {
    auto* qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt);
      loaded.QtStrings = qt;
    } else {
      // A translator that failed to load was never installed, so it is freed now instead of
      // staying a child of the application. The field stays null, and Qt's strings remain in their
      // built-in English.
      delete qt;
    }
    return loaded;
  }
  auto* own = new QTranslator(&app);
  // The path begins with a colon, so the file is read from the resources compiled into the
  // program, not from disk. If loading fails, the program's texts stay Chinese.
  if (own->load(QStringLiteral(":/i18n/vessa_en.qm"))) {
    QCoreApplication::installTranslator(own);
    loaded.English = own;
  } else {
    delete own;
  }
  return loaded;
}

QString WindowText(std::u16string_view text) {
  return Translate("frmVessa", text);
}

// Each text is read from its control, looked up and written back, so the controls must already
// hold their source texts when this runs.
void TranslateWindow(frmVessa& window) {
  for (QLabel* label : window.Label1) TranslateLabel(label);
  TranslateLabel(window.LabelLinkTavrel);
  for (GoldButton* button : {window.cmdGetURL, window.Command3, window.Command4, window.Command5,
                             window.cmdTD1, window.cmdTD2, window.cmdTD3, window.GoldButton3})
    button->SetCaption(forms::FromQString(WindowText(button->Caption())));
  window.txtCode->setToolTip(WindowText(forms::FromQString(window.txtCode->toolTip())));
  for (forms::TextBox* box : window.Text3) box->setToolTip(WindowText(forms::FromQString(box->toolTip())));
}

// The conditional yields a string view, because a string converts to a view implicitly but not the
// reverse. The translated title is a temporary that lasts until the inner call returns. An empty
// title is passed on empty, without a lookup.
void TranslatedDialogs::MsgBox(std::u16string_view prompt, int style, std::u16string_view title) {
  m_inner.MsgBox(MessageText(prompt), style, title.empty() ? title : Translated("Messages", title));
}

std::u16string TranslatedDialogs::InputBox(std::u16string_view prompt, std::u16string_view title,
                                           std::u16string_view defaultText) {
  // The title follows the same rule as in MsgBox. The default text and the returned answer are
  // input data, not program wording, so both pass through untranslated.
  return m_inner.InputBox(MessageText(prompt), title.empty() ? title : Translated("Messages", title),
                          defaultText);
}

}  // namespace vessa
