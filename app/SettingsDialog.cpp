// The settings dialog.
#include "app/SettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "adapters/aria2/Aria2Agent.h"
#include "app/frmVessa.h"
#include "json/Dictionary.h"
#include "net/FailureCause.h"
#include "net/mGetJson.h"
#include "platform/forms/Forms.h"
#include "platform/internet/CodePage.h"
#include "text/Utf.h"
#include "workflow/Workflow.h"

namespace vessa {

namespace {

constexpr int kOutcomeChars = 300;  // outside text shown in an outcome, at most
constexpr DWORD kServiceTestMs = 15000;
constexpr long kManagerTestMs = 5000;

QString Q(std::u16string_view text) {
  return forms::ToQString(text);
}

QString Q(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// Outside text as one plain line of bounded length.
QString Shown(QString text) {
  text.replace(u'\r', u' ').replace(u'\n', u' ');
  if (text.size() > kOutcomeChars) text = text.left(kOutcomeChars) + QStringLiteral("…");
  return text;
}

QLineEdit* Field(QWidget* parent, const char* name, bool secret = false) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  if (secret) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QLabel* Note(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->hide();
  return label;
}

void ShowNote(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

}  // namespace

SettingsDialog::SettingsDialog(std::string path, QWidget* parent)
    : QDialog(parent), m_path(std::move(path)), m_doc(ReadSettingsDocument(m_path)) {
  setObjectName("SettingsDialog");
  setWindowTitle(tr("Vessa 设置"));
  BuildFields();
  SetForm(m_doc.Form);

  QStringList notes;
  if (!m_doc.Loaded.Ok) notes << Shown(Q(m_doc.Loaded.Error));
  for (const std::string& warning : m_doc.Loaded.Warnings)
    notes << Shown(Q(warning)) + tr("（保存时原样保留）");
  if (m_doc.HasComments)
    notes << tr("文件中的注释在保存时不会保留；原文件另存为 %1，其中保留旧的设置值（包括密钥）。")
                 .arg(Q(m_path + ".bak"));
  else if (m_doc.Exists && !m_doc.Object.AsDictionary())
    notes << tr("保存会替换这个无法读取的文件；原文件另存为 %1，其中保留旧的设置值（包括密钥）。")
                 .arg(Q(m_path + ".bak"));
  ShowNote(m_notes, notes.join(u'\n'));
}

SettingsDialog::~SettingsDialog() {
  m_cancel = true;
  if (m_worker.joinable()) m_worker.join();
}

void SettingsDialog::BuildFields() {
  auto* top = new QVBoxLayout(this);
  m_firstRun = Note(this, "firstRun");
  m_firstRun->setText(tr("还没有设置文件：请填写服务的 API 主机（host:port）和校验值，然后保存。"));
  top->addWidget(m_firstRun);

  auto* service = new QGroupBox(tr("服务"), this);
  service->setObjectName("serviceGroup");
  auto* sf = new QFormLayout(service);
  sf->addRow(tr("API 主机："), m_apiHost = Field(service, "apiHost"));
  sf->addRow(tr("校验值："), m_checksum = Field(service, "checksum"));
  sf->addRow(tr("凭据："), m_credential = Field(service, "credential", true));
  sf->addRow(tr("分享链接前缀 1："), m_prefix1 = Field(service, "sharePrefix1"));
  sf->addRow(tr("分享链接前缀 2："), m_prefix2 = Field(service, "sharePrefix2"));
  auto* testRow = new QHBoxLayout;
  testRow->addWidget(m_testCode = Field(service, "testPickCode"));
  m_testCode->setPlaceholderText(tr("提取码"));
  m_testService = new QPushButton(tr("测试"), service);
  m_testService->setObjectName("testService");
  testRow->addWidget(m_testService);
  sf->addRow(tr("测试提取码："), testRow);
  static_cast<QLabel*>(sf->labelForField(testRow))->setBuddy(m_testCode);
  sf->addRow(m_serviceOutcome = Note(service, "serviceOutcome"));
  top->addWidget(service);

  auto* manager = new QGroupBox(tr("下载管理器（aria2）"), this);
  manager->setObjectName("managerGroup");
  auto* mf = new QFormLayout(manager);
  m_scheme = new QComboBox(manager);
  m_scheme->setObjectName("managerScheme");
  m_scheme->addItems({QStringLiteral("http"), QStringLiteral("https")});
  mf->addRow(tr("协议："), m_scheme);
  mf->addRow(tr("主机（留空则不使用）："), m_managerHost = Field(manager, "managerHost"));
  mf->addRow(tr("端口："), m_managerPort = Field(manager, "managerPort"));
  mf->addRow(tr("路径："), m_managerPath = Field(manager, "managerPath"));
  mf->addRow(tr("RPC 密钥："), m_managerSecret = Field(manager, "managerSecret", true));
  m_testManager = new QPushButton(tr("测试"), manager);
  m_testManager->setObjectName("testManager");
  m_testManager->setAccessibleName(tr("测试下载管理器"));
  m_testService->setAccessibleName(tr("测试服务"));
  mf->addRow(QString(), m_testManager);
  mf->addRow(m_managerOutcome = Note(manager, "managerOutcome"));
  top->addWidget(manager);

  auto* look = new QGroupBox(tr("外观"), this);
  look->setObjectName("appearanceGroup");
  auto* lf = new QFormLayout(look);
  lf->addRow(tr("窗口标题："), m_caption = Field(look, "caption"));
  lf->addRow(tr("程序标题："), m_appTitle = Field(look, "appTitle"));
  lf->addRow(tr("示例链接："), m_sampleLink = Field(look, "sampleLink"));
  lf->addRow(tr("反馈页面："), m_feedbackPage = Field(look, "feedbackPage"));
  lf->addRow(tr("代码页（留空则用区域设置的）："), m_codePage = Field(look, "codePage"));
  top->addWidget(look);

  top->addWidget(m_notes = Note(this, "notes"));
  top->addWidget(m_error = Note(this, "error"));
  m_error->setStyleSheet(QStringLiteral("color: #b00000"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("buttons");
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
  top->addWidget(buttons);

  connect(m_testService, &QPushButton::clicked, this, &SettingsDialog::TestService);
  connect(m_testManager, &QPushButton::clicked, this, &SettingsDialog::TestManager);
  connect(m_testCode, &QLineEdit::returnPressed, this, &SettingsDialog::TestService);
  setMinimumWidth(520);
}

void SettingsDialog::SetFirstRun(bool firstRun) {
  m_firstRun->setVisible(firstRun);
}

SettingsForm SettingsDialog::Form() const {
  SettingsForm f;
  auto text = [](const QLineEdit* e) { return forms::FromQString(e->text()); };
  f.Values.ApiHost = text(m_apiHost);
  f.Values.Checksum = text(m_checksum);
  f.Values.Credential = text(m_credential);
  f.Values.SharePrefix1 = text(m_prefix1);
  f.Values.SharePrefix2 = text(m_prefix2);
  f.Values.Caption = text(m_caption);
  f.Values.AppTitle = text(m_appTitle);
  f.Values.SampleLink = text(m_sampleLink);
  f.Values.FeedbackPage = text(m_feedbackPage);
  f.CodePage = text(m_codePage);
  f.ManagerScheme = forms::FromQString(m_scheme->currentText());
  f.ManagerHost = text(m_managerHost);
  f.ManagerPort = text(m_managerPort);
  f.ManagerPath = text(m_managerPath);
  f.ManagerSecret = text(m_managerSecret);
  return f;
}

void SettingsDialog::SetForm(const SettingsForm& f) {
  m_apiHost->setText(Q(f.Values.ApiHost));
  m_checksum->setText(Q(f.Values.Checksum));
  m_credential->setText(Q(f.Values.Credential));
  m_prefix1->setText(Q(f.Values.SharePrefix1));
  m_prefix2->setText(Q(f.Values.SharePrefix2));
  m_caption->setText(Q(f.Values.Caption));
  m_appTitle->setText(Q(f.Values.AppTitle));
  m_sampleLink->setText(Q(f.Values.SampleLink));
  m_feedbackPage->setText(Q(f.Values.FeedbackPage));
  m_codePage->setText(Q(f.CodePage));
  m_scheme->setCurrentIndex(f.ManagerScheme == u"https" ? 1 : 0);
  m_managerHost->setText(Q(f.ManagerHost));
  m_managerPort->setText(Q(f.ManagerPort));
  m_managerPath->setText(Q(f.ManagerPath));
  m_managerSecret->setText(Q(f.ManagerSecret));
}

QString SettingsDialog::ErrorText() const {
  return m_error->isVisible() ? m_error->text() : QString();
}

bool SettingsDialog::Save() {
  SettingsForm form = Form();
  SettingsResult check = CheckSettingsForm(form, m_doc.Object, m_path);
  if (!check.Ok) {
    ShowNote(m_error, Shown(Q(check.Error)));
    return false;
  }
  bool keepBackup = m_doc.HasComments || (m_doc.Exists && !m_doc.Object.AsDictionary());
  SaveOutcome saved = SaveSettingsFile(m_path, ComposeSettingsJson(form, m_doc.Object), keepBackup);
  if (!saved.Ok) {
    ShowNote(m_error, Shown(Q(saved.Error)));
    return false;
  }
  ShowNote(m_error, QString());
  m_saved = check.Values;
  // What is on disk now is what a later save starts from.
  m_doc = ReadSettingsDocument(m_path);
  return true;
}

void SettingsDialog::accept() {
  if (Save()) QDialog::accept();
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
  // Return in the pick-code field has run the test; it does not also save and close.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && focusWidget() == m_testCode) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void SettingsDialog::StartTest(QLabel* outcome, std::function<std::function<QString()>()> work) {
  if (TestRunning()) return;
  if (m_worker.joinable()) m_worker.join();
  m_testService->setEnabled(false);
  m_testManager->setEnabled(false);
  ShowNote(outcome, tr("正在测试……"));
  m_workerDone = false;
  m_worker = std::thread([this, outcome, work = std::move(work)] {
    std::function<QString()> finish = work();
    m_workerDone = true;
    // Dropped by Qt when the dialog is gone; the destructor joins this thread first.
    QMetaObject::invokeMethod(
        this,
        [this, outcome, finish] {
          QString text = finish();
          ShowNote(outcome, text);
          EndTest();
          emit TestFinished(text);
        },
        Qt::QueuedConnection);
  });
}

void SettingsDialog::EndTest() {
  if (m_worker.joinable()) m_worker.join();
  m_testService->setEnabled(true);
  m_testManager->setEnabled(true);
}

void SettingsDialog::TestService() {
  SettingsForm form = Form();
  SettingsResult check = CheckSettingsForm(form, m_doc.Object, m_path);
  std::u16string pickCode = NormalizePickCode(forms::FromQString(m_testCode->text()),
                                              form.Values.SharePrefix1, form.Values.SharePrefix2);
  if (!check.Ok || pickCode.empty()) {
    QString text = !check.Ok ? Shown(Q(check.Error)) : tr("请先填写一个提取码。");
    ShowNote(m_serviceOutcome, text);
    emit TestFinished(text);
    return;
  }
  mGetJson::QueryConfig config;
  config.ApiHost = check.Values.ApiHost;
  config.Checksum = check.Values.Checksum;
  config.Credential = check.Values.Credential;
  config.CodePage = check.Values.CodePage;
  config.TimeoutMs = kServiceTestMs;
  config.Cancel = &m_cancel;
  StartTest(m_serviceOutcome, [config, pickCode]() -> std::function<QString()> {
    mGetJson::QueryHandles line;
    std::u16string reply;
    if (mGetJson::OpenSession(line)) reply = mGetJson::GetPickCodeInfo(pickCode, config, nullptr, line);
    mGetJson::CloseHandles(line);
    std::optional<mGetJson::FailureCause> cause;
    if (line.Failure.Failed()) cause = mGetJson::CauseOfFailure(line.Failure, config.ApiHost);
    const bool noSession = line.Session == 0 && !cause;
    const unsigned long openError = line.OpenError;
    // The reply is read on the window's thread: the parser's error text is shared.
    return [reply, cause, noSession, openError]() -> QString {
      ReplyInterpretation outcome = InterpretReply(reply);
      switch (outcome.Outcome) {
        case ReplyOutcome::Result: return tr("成功：%1").arg(Shown(Q(outcome.Result[0])));
        case ReplyOutcome::ServiceFailure: return tr("服务报告失败：%1").arg(Shown(Q(outcome.Message)));
        case ReplyOutcome::ParseError: return tr("回复无法解析：%1").arg(Shown(Q(outcome.Message)));
        case ReplyOutcome::MalformedReply:
          return tr("回复的结构不对：%1")
              .arg(Shown(Q(TranslatedMessage(outcome.Malformation.Pattern, outcome.Malformation.Args))));
        default: break;
      }
      if (cause) return tr("没有回复：%1").arg(Shown(Q(TranslatedMessage(cause->Chinese, cause->Args))));
      if (noSession) return tr("没有回复：%1").arg(tr("无法打开网络会话（错误 %1）").arg(openError));
      return tr("回复不是 JSON 对象（%1 个字符）。").arg(reply.size());
    };
  });
}

void SettingsDialog::TestManager() {
  SettingsResult check = CheckSettingsForm(Form(), m_doc.Object, m_path);
  if (!check.Ok || !check.Values.DownloadManager.Configured()) {
    QString text = !check.Ok ? Shown(Q(check.Error)) : tr("没有设置下载管理器的主机。");
    ShowNote(m_managerOutcome, text);
    emit TestFinished(text);
    return;
  }
  Aria2Endpoint endpoint{check.Values.DownloadManager.Url(), check.Values.DownloadManager.Secret};
  StartTest(m_managerOutcome, [endpoint]() -> std::function<QString()> {
    Aria2Reply reply = Aria2Call(endpoint, "aria2.getVersion", "", kManagerTestMs);
    QString version;
    if (reply.ok)
      if (const Dictionary* d = reply.result.AsDictionary())
        if (const Value& v = d->Item(u"version"); v.IsText()) version = Q(v.AsText());
    std::string message = reply.message;
    bool ok = reply.ok;
    return [ok, version, message]() -> QString {
      if (!ok) return tr("下载管理器没有应答：%1").arg(Shown(Q(message)));
      return tr("下载管理器应答，aria2 版本 %1").arg(Shown(version));
    };
  });
}

}  // namespace vessa
