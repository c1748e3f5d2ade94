// The settings dialog.
#include "app/SettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "adapters/aria2/Aria2Agent.h"
#include "app/frmVessa.h"
#include "forms/Forms.h"
#include "json/Dictionary.h"
#include "net/FailureCause.h"
#include "net/mGetJson.h"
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

// Keeps a wrapping label as tall as its lines at the width it was given: a form lays a
// row out at its height hint, taken at a wider width than the row gets, and the label's
// last line was cut off.
class WholeLines : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize)
      if (auto* label = qobject_cast<QLabel*>(watched)) {
        const int height = label->heightForWidth(label->width());
        if (height > 0 && label->minimumHeight() != height) {
          label->setMinimumHeight(height);
          // At once, so a window being shown is mapped at its final size.
          if (QLayout* layout = label->window()->layout()) layout->activate();
        }
      }
    return false;
  }
};

void WrapWhole(QLabel* label) {
  label->setWordWrap(true);
  label->installEventFilter(new WholeLines(label));
}

QLabel* Note(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  WrapWhole(label);
  label->hide();
  return label;
}

void ShowNote(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

// Why the reader refuses a value, in the dialog's language.
QString ProblemText(SettingsProblem problem) {
  switch (problem) {
    case SettingsProblem::HostPort: return SettingsDialog::tr("请填写主机或 主机:端口（端口 1 到 65535）。");
    case SettingsProblem::ChecksumCharacters: return SettingsDialog::tr("不能含有空格、# 或控制字符。");
    case SettingsProblem::UnknownCodePage: return SettingsDialog::tr("没有这个代码页。");
    case SettingsProblem::CodePageNotAscii:
      return SettingsDialog::tr("这个代码页中 ASCII 字符不是一个字节一个，不能用于查询。");
    case SettingsProblem::Port: return SettingsDialog::tr("端口须是 1 到 65535 的数字。");
    case SettingsProblem::Scheme: return SettingsDialog::tr("协议须是 http 或 https。");
    case SettingsProblem::None: break;
  }
  return {};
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
    notes << tr("保存只改动修改过的设置，注释原样保留；原文件另存为 %1，其中保留旧的设置值（包括密钥）。")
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

namespace {

// A row of a group: the field, and under it the line that says why it is refused.
void AddRow(QFormLayout* form, const QString& label, QWidget* field, bool checked = false) {
  form->addRow(label, field);
  if (!checked) return;
  QLabel* why =
      Note(form->parentWidget(), (field->objectName() + QStringLiteral("Error")).toLatin1().constData());
  why->setStyleSheet(QStringLiteral("color: #b00000"));
  form->addRow(QString(), why);
}

// A test's outcome: one line of fixed height that is always there, so that an outcome
// never moves the fields; what does not fit is in its tooltip.
QLabel* OutcomeLine(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  label->setFixedHeight(label->fontMetrics().height() + 4);
  return label;
}

void ShowOutcome(QLabel* label, const QString& text) {
  label->setText(text);
  label->setToolTip(text);
}

}  // namespace

void SettingsDialog::BuildFields() {
  auto* top = new QVBoxLayout(this);
  m_firstRun = Note(this, "firstRun");
  m_firstRun->setText(tr("还没有设置文件：请填写服务的 API 主机（host:port）和校验值，然后保存。"));
  top->addWidget(m_firstRun);

  auto* service = new QGroupBox(tr("服务"), this);
  service->setObjectName("serviceGroup");
  auto* sf = new QFormLayout(service);
  AddRow(sf, tr("API 主机："), m_apiHost = Field(service, "apiHost"), true);
  m_apiHost->setPlaceholderText(tr("服务的主机名，可加 :端口"));
  AddRow(sf, tr("校验值："), m_checksum = Field(service, "checksum"), true);
  m_checksum->setPlaceholderText(tr("服务给出的固定文本"));
  m_checksumNote = new QLabel(tr("校验值是每次查询都带上的 checksum 参数：一段固定的文本（通常 7 个字符），"
                                 "与 API 主机一起由服务方提供。"),
                              service);
  m_checksumNote->setObjectName("checksumNote");
  m_checksumNote->setTextFormat(Qt::PlainText);
  WrapWhole(m_checksumNote);
  sf->addRow(QString(), m_checksumNote);
  AddRow(sf, tr("凭据："), m_credential = Field(service, "credential", true));
  AddRow(sf, tr("分享链接前缀 1："), m_prefix1 = Field(service, "sharePrefix1"));
  AddRow(sf, tr("分享链接前缀 2："), m_prefix2 = Field(service, "sharePrefix2"));
  m_prefix1->setPlaceholderText(tr("分享主机的地址，以 /file/ 结尾"));
  m_prefix2->setPlaceholderText(tr("分享主机的地址，以 /file/ 结尾"));
  auto* testRow = new QHBoxLayout;
  testRow->addWidget(m_testCode = Field(service, "testPickCode"));
  m_testCode->setPlaceholderText(tr("提取码"));
  m_testService = new QPushButton(tr("测试"), service);
  m_testService->setObjectName("testService");
  testRow->addWidget(m_testService);
  sf->addRow(tr("测试提取码："), testRow);
  static_cast<QLabel*>(sf->labelForField(testRow))->setBuddy(m_testCode);
  sf->addRow(QString(), m_serviceOutcome = OutcomeLine(service, "serviceOutcome"));
  top->addWidget(service);

  auto* manager = new QGroupBox(tr("下载管理器（aria2）"), this);
  manager->setObjectName("managerGroup");
  auto* mf = new QFormLayout(manager);
  m_scheme = new QComboBox(manager);
  m_scheme->setObjectName("managerScheme");
  m_scheme->addItems({QStringLiteral("http"), QStringLiteral("https")});
  mf->addRow(tr("协议："), m_scheme);
  AddRow(mf, tr("主机："), m_managerHost = Field(manager, "managerHost"));
  m_managerHost->setPlaceholderText(tr("留空则不使用下载管理器"));
  AddRow(mf, tr("端口："), m_managerPort = Field(manager, "managerPort"), true);
  AddRow(mf, tr("路径："), m_managerPath = Field(manager, "managerPath"));
  // The secret and the test share a row, as the pick code and the service's test do.
  auto* managerRow = new QHBoxLayout;
  managerRow->addWidget(m_managerSecret = Field(manager, "managerSecret", true));
  m_testManager = new QPushButton(tr("测试"), manager);
  m_testManager->setObjectName("testManager");
  managerRow->addWidget(m_testManager);
  mf->addRow(tr("RPC 密钥："), managerRow);
  static_cast<QLabel*>(mf->labelForField(managerRow))->setBuddy(m_managerSecret);
  m_testManager->setAccessibleName(tr("测试下载管理器"));
  m_testService->setAccessibleName(tr("测试服务"));
  mf->addRow(QString(), m_managerOutcome = OutcomeLine(manager, "managerOutcome"));
  // Where the managed aria2 saves, beside the button of its folder chooser.
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_downloadFolder = Field(manager, "downloadFolder"));
  m_downloadFolder->setPlaceholderText(
      tr("留空则用 %1").arg(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
  m_chooseFolder = new QPushButton(tr("选择…"), manager);
  m_chooseFolder->setObjectName("chooseDownloadFolder");
  m_chooseFolder->setAccessibleName(tr("选择下载文件夹"));
  folderRow->addWidget(m_chooseFolder);
  mf->addRow(tr("下载文件夹："), folderRow);
  static_cast<QLabel*>(mf->labelForField(folderRow))->setBuddy(m_downloadFolder);
  top->addWidget(manager);

  auto* look = new QGroupBox(tr("外观"), this);
  look->setObjectName("appearanceGroup");
  auto* lf = new QFormLayout(look);
  AddRow(lf, tr("窗口标题："), m_caption = Field(look, "caption"));
  AddRow(lf, tr("程序标题："), m_appTitle = Field(look, "appTitle"));
  AddRow(lf, tr("示例链接："), m_sampleLink = Field(look, "sampleLink"));
  m_sampleLink->setPlaceholderText(tr("窗口打开时输入框里的链接"));
  AddRow(lf, tr("反馈页面："), m_feedbackPage = Field(look, "feedbackPage"));
  m_feedbackPage->setPlaceholderText(tr("反馈链接打开的网页"));
  AddRow(lf, tr("代码页："), m_codePage = Field(look, "codePage"), true);
  m_codePage->setPlaceholderText(tr("留空则用区域设置的（%1）").arg(Q(DefaultCodePage())));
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
  ChooseFolder = [this](const QString& start) {
    return QFileDialog::getExistingDirectory(this, tr("下载文件夹"), start);
  };
  connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
    QString start = m_downloadFolder->text();
    if (start.isEmpty()) start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString chosen = ChooseFolder ? ChooseFolder(start) : QString();
    if (!chosen.isEmpty()) m_downloadFolder->setText(chosen);
  });
  AlignGroups();
  setMinimumWidth(520);
}

void SettingsDialog::AlignGroups() {
  // One label column for the three groups: every label as wide as the widest.
  QList<QLabel*> labels;
  int widest = 0;
  for (auto* group : findChildren<QGroupBox*>()) {
    auto* form = qobject_cast<QFormLayout*>(group->layout());
    for (int row = 0; form && row < form->rowCount(); ++row)
      if (auto* item = form->itemAt(row, QFormLayout::LabelRole))
        if (auto* label = qobject_cast<QLabel*>(item->widget())) {
          labels << label;
          widest = std::max(widest, label->sizeHint().width());
        }
  }
  for (QLabel* label : labels) label->setMinimumWidth(widest);
  // The two tests look alike: the same text and the same size, whatever field is beside.
  const QSize size = m_testService->sizeHint().expandedTo(m_testManager->sizeHint());
  m_testService->setFixedSize(size);
  m_testManager->setFixedSize(size);
}

std::vector<SettingsDialog::PlaceholderField> SettingsDialog::PlaceholderFields() const {
  return {{m_apiHost, &Settings::ApiHost},       {m_checksum, &Settings::Checksum},
          {m_prefix1, &Settings::SharePrefix1},  {m_prefix2, &Settings::SharePrefix2},
          {m_sampleLink, &Settings::SampleLink}, {m_feedbackPage, &Settings::FeedbackPage}};
}

void SettingsDialog::SetFirstRun(bool firstRun) {
  m_firstRun->setVisible(firstRun);
}

SettingsForm SettingsDialog::Form() const {
  SettingsForm f;
  auto text = [](const QLineEdit* e) { return forms::FromQString(e->text()); };
  f.Values.Credential = text(m_credential);
  f.Values.Caption = text(m_caption);
  f.Values.AppTitle = text(m_appTitle);
  f.Values.DownloadFolder = text(m_downloadFolder);
  const Settings defaults;
  for (const PlaceholderField& p : PlaceholderFields()) {
    // Empty: the default, unless the file holds the empty text itself.
    const std::u16string& inFile = m_doc.Form.Values.*(p.Member);
    std::u16string value = text(p.Edit);
    f.Values.*(p.Member) = !value.empty() ? value : inFile.empty() ? inFile : defaults.*(p.Member);
  }
  f.CodePage = text(m_codePage);
  f.ManagerScheme = forms::FromQString(m_scheme->currentText());
  f.ManagerHost = text(m_managerHost);
  f.ManagerPort = text(m_managerPort);
  f.ManagerPath = text(m_managerPath);
  f.ManagerSecret = text(m_managerSecret);
  return f;
}

void SettingsDialog::SetForm(const SettingsForm& f) {
  m_credential->setText(Q(f.Values.Credential));
  m_caption->setText(Q(f.Values.Caption));
  m_appTitle->setText(Q(f.Values.AppTitle));
  m_downloadFolder->setText(Q(f.Values.DownloadFolder));
  const Settings defaults;
  for (const PlaceholderField& p : PlaceholderFields()) {
    const std::u16string& value = f.Values.*(p.Member);
    p.Edit->setText(value == defaults.*(p.Member) ? QString() : Q(value));
  }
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

QString SettingsDialog::FieldError(const QString& fieldName) const {
  auto* why = findChild<QLabel*>(fieldName + QStringLiteral("Error"));
  return why && why->isVisible() ? why->text() : QString();
}

QLineEdit* SettingsDialog::FieldOf(SettingsField field) const {
  switch (field) {
    case SettingsField::ApiHost: return m_apiHost;
    case SettingsField::Checksum: return m_checksum;
    case SettingsField::CodePage: return m_codePage;
    case SettingsField::ManagerPort:
    case SettingsField::ManagerScheme: return m_managerPort;  // the scheme is a fixed choice
  }
  return nullptr;
}

void SettingsDialog::ShowFieldProblems(const std::vector<FieldProblem>& problems) {
  for (QLabel* why : findChildren<QLabel*>())
    if (why->objectName().endsWith(QStringLiteral("Error")) && why != m_error) ShowNote(why, QString());
  for (const FieldProblem& p : problems) {
    QLineEdit* edit = FieldOf(p.Field);
    if (auto* why = findChild<QLabel*>(edit->objectName() + QStringLiteral("Error"))) {
      ShowNote(why, ProblemText(p.Problem));
      edit->setAccessibleDescription(why->text());
    }
  }
  if (!problems.empty()) FieldOf(problems.front().Field)->setFocus();
}

std::optional<QString> SettingsDialog::Refusal(const SettingsForm& form, SettingsResult& check) {
  const std::vector<FieldProblem> problems = ValidateSettingsForm(form);
  ShowFieldProblems(problems);
  if (!problems.empty()) return tr("请改正标出的设置。");
  check = CheckSettingsForm(form, m_doc, m_path);
  // A refusal of what the form does not show (a key of the file): the file names it.
  if (!check.Ok) return Shown(Q(m_doc.Exists ? check.Error : check.Reason));
  return std::nullopt;
}

bool SettingsDialog::Save() {
  SettingsForm form = Form();
  SettingsResult check;
  std::optional<QString> refused = Refusal(form, check);
  std::optional<std::u16string> text = refused ? std::nullopt : EditSettingsText(m_doc, form);
  if (!text) {
    ShowNote(m_error, refused.value_or(QString()));
    return false;
  }
  SaveOutcome saved = SaveSettingsFile(m_path, *text, m_doc.KeepsBackup());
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
  ShowOutcome(outcome, tr("正在测试……"));
  m_workerDone = false;
  m_worker = std::thread([this, outcome, work = std::move(work)] {
    std::function<QString()> finish = work();
    m_workerDone = true;
    // Dropped by Qt when the dialog is gone; the destructor joins this thread first.
    QMetaObject::invokeMethod(
        this,
        [this, outcome, finish] {
          QString text = finish();
          ShowOutcome(outcome, text);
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
  SettingsResult check;
  std::optional<QString> refused = Refusal(form, check);
  std::u16string pickCode = NormalizePickCode(forms::FromQString(m_testCode->text()),
                                              form.Values.SharePrefix1, form.Values.SharePrefix2);
  if (refused || pickCode.empty()) {
    QString text = refused.value_or(tr("请先填写一个提取码。"));
    ShowOutcome(m_serviceOutcome, text);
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
  SettingsResult check;
  std::optional<QString> refused = Refusal(Form(), check);
  if (refused || !check.Values.DownloadManager.Configured()) {
    QString text = refused.value_or(tr("没有设置下载管理器的主机。"));
    ShowOutcome(m_managerOutcome, text);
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

StartSettings AskAboutUnreadableSettings(const SettingsResult& loaded, const std::string& path,
                                         QWidget* parent) {
  for (;;) {
    QMessageBox box(QMessageBox::Warning, Q(Settings().AppTitle),
                    SettingsDialog::tr("设置文件无法读取：") + u'\n' + Shown(Q(loaded.Error)),
                    QMessageBox::NoButton, parent);
    box.setObjectName("unreadableSettings");
    box.setTextFormat(Qt::PlainText);
    QPushButton* open = box.addButton(SettingsDialog::tr("打开设置"), QMessageBox::AcceptRole);
    open->setObjectName("openSettings");
    QPushButton* defaults = box.addButton(SettingsDialog::tr("本次以默认设置启动"), QMessageBox::ResetRole);
    defaults->setObjectName("startWithDefaults");
    QPushButton* quit = box.addButton(SettingsDialog::tr("退出"), QMessageBox::RejectRole);
    quit->setObjectName("quit");
    box.setDefaultButton(open);
    box.setEscapeButton(quit);
    box.exec();
    if (box.clickedButton() == defaults) return {};
    if (box.clickedButton() != open) return {.Quit = true, .Values = {}};
    SettingsDialog dialog(path, parent);
    if (dialog.exec() == QDialog::Accepted) return {.Quit = false, .Values = dialog.SavedSettings()};
  }
}

}  // namespace vessa
