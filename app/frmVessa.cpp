// frmVessa: layout from the stored definition, start-up and close, the Read command, paste,
// and the result commands.
#include "app/frmVessa.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "adapters/aria2/Aria2Agent.h"
#include "adapters/aria2/Aria2Downloads.h"
#include "adapters/aria2/ManagedAria2.h"
#include "forms/PropertyBag.h"
#include "platform/automation/MonitorPower.h"
#include "platform/screen/WindowHints.h"
#include "text/BidiControls.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"
#include "workflow/BatchRows.h"
#include "workflow/LinkFinder.h"
#include "workflow/Resolver.h"
#include "workflow/Workflow.h"

// Q_INIT_RESOURCE names a global function, so it is called outside the namespace.
static void InitWindowResources() {
  Q_INIT_RESOURCE(frmVessa);
}

namespace vessa {

namespace {

constexpr int kSha1Digits = 40;
constexpr std::u16string_view kThunderAgent = u"ThunderAgent.Agent";
constexpr std::u16string_view kBrowser = u"InternetExplorer.Application";
/// A failed hand-off; %1 is what the download manager said.
constexpr std::u16string_view kHandOffFailed = u"交给下载工具失败：%1";
constexpr std::u16string_view kInstallAria2Words = u"要下载，请先安装 aria2（PATH 上没有 aria2c）";

// Colours of the feedback label (0x00BBGGRR).
constexpr std::u16string_view kSettingsNotFilledIn =
    u"设置还没有填写：请在设置中填写服务的 API 主机和校验值。";
constexpr std::uint32_t kLabelOverLabel = 0x0000FF;
constexpr std::uint32_t kLabelOverWindow = 0xFF0000;

// The stored font, with the families that stand in for a face this desktop lacks; CJK
// glyphs come from the CJK family when the first ones have none.
QFont FontOf(const PropertyValue& value, const QFont& fallback) {
  FontPtr font = AsFont(value);
  QFont q = font ? font->ToQFont() : fallback;
  QStringList families = q.families();
  if (families.isEmpty()) families << q.family();
  // Liberation Sans is close to Tahoma's width; DejaVu Sans is wider and clips texts.
  families << "Tahoma"
           << "Liberation Sans"
           << "DejaVu Sans"
           << "WenQuanYi Micro Hei";
  families.removeDuplicates();
  q.setFamilies(families);
  q.setStyleHint(QFont::SansSerif);
  return q;
}

// Narrows the box's font until `digits` of its widest hexadecimal digit fit the text
// area: the layout was made for a face whose 40 SHA1 digits fit the SHA1 box, and the
// faces that stand in for it are wider.
void FitHexDigits(QLineEdit* box, int digits) {
  QStyleOptionFrame option;
  option.initFrom(box);
  option.rect = box->rect();
  option.lineWidth =
      box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  const QMargins margins = box->textMargins();
  // QLineEdit keeps 2 pixels on each side of the text besides its frame.
  const int room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() -
                   margins.left() - margins.right() - 4;
  QFont font = box->font();
  auto widest = [&] {
    QFontMetricsF metrics(font);
    qreal w = 0;
    for (QChar c : QStringLiteral("0123456789ABCDEFabcdef"))
      w = std::max(w, metrics.horizontalAdvance(QString(digits, c)));
    return w;
  };
  for (int stretch = 100; stretch > 50 && widest() > room; stretch -= 5) font.setStretch(stretch - 5);
  box->setFont(font);
}

Qt::Alignment AlignmentOf(std::int32_t alignment) {
  switch (alignment) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

std::int32_t Long(const PropertyBag& bag, std::u16string_view key, std::int32_t def = 0) {
  return AsLong(bag.ReadProperty(key, def)).value_or(def);
}

std::u16string Text(const PropertyBag& bag, std::u16string_view key) {
  return AsText(bag.ReadProperty(key, std::u16string())).value_or(std::u16string());
}

bool Flag(const PropertyBag& bag, std::u16string_view key, bool def) {
  return AsBool(bag.ReadProperty(key, def)).value_or(def);
}

// "Text3(2)" -> ("Text3", 2); a plain name gives index -1.
std::pair<std::u16string, int> SplitIndex(const std::u16string& name) {
  std::size_t open = name.find(u'(');
  if (open == std::u16string::npos || name.back() != u')') return {name, -1};
  int index = 0;
  for (std::size_t i = open + 1; i + 1 < name.size(); ++i) index = index * 10 + (name[i] - u'0');
  return {name.substr(0, open), index};
}

}  // namespace

std::u16string TranslatedMessage(std::u16string_view pattern, const std::vector<std::u16string>& args) {
  const QString text =
      QCoreApplication::translate("Messages", forms::ToQString(pattern).toUtf8().constData());
  return mGetJson::FillTemplate(forms::FromQString(text), args);
}

std::u16string HandOffFailureText(std::string_view error) {
  if (error.starts_with(kInstallAria2)) return TranslatedMessage(kInstallAria2Words);
  return ToUtf16(error);
}

frmVessa::frmVessa(frmVessaConfig config, Dialogs& dialogs, AutomationRegistry& registry, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_config(std::move(config)),
      m_dialogs(dialogs),
      m_registry(registry),
      m_monitorPower([] { SendMonitorPowerOff(); }) {
  InitWindowResources();
  setObjectName("frmVessa");
  setWindowTitle(forms::ToQString(m_config.Caption));
  setWindowIcon(QIcon(":/vessa/vessa.png"));
  setMouseTracking(true);
  BuildFromDefinition();
  txtCode->SetText(m_config.SampleLink);
  LabelLinkTavrel->SetForeColor(0xC00000);

  connect(cmdGetURL, &GoldButton::Click, this, &frmVessa::cmdGetURL_Click);
  connect(txtCode, &forms::TextBox::DblClick, this, &frmVessa::txtCode_DblClick);
  for (int i = 0; i < Text3.Count(); ++i)
    connect(Text3(i), &forms::TextBox::DblClick, this, [this, i] { Text3_DblClick(i); });
  connect(Command3, &GoldButton::Click, this, [this] { CopyBox(2); });
  connect(Command4, &GoldButton::Click, this, [this] { CopyBox(3); });
  connect(Command5, &GoldButton::Click, this, [this] { CopyBox(4); });
  connect(cmdTD1, &GoldButton::Click, this, [this] { HandOff(2, u"电信站点"); });
  connect(cmdTD2, &GoldButton::Click, this, [this] { HandOff(3, u"网通站点"); });
  connect(cmdTD3, &GoldButton::Click, this, [this] { HandOff(4, u"备份站点"); });
  connect(GoldButton3, &GoldButton::Click, this, &frmVessa::GoldButton3_Click);
  connect(LabelLinkTavrel, &forms::Label::Click, this, &frmVessa::LabelLinkTavrel_Click);
  connect(LabelLinkTavrel, &forms::Label::MouseMove, this,
          [this] { LabelLinkTavrel->SetForeColor(kLabelOverLabel); });

  // Pastes and drops of many links go to the batch window when one is attached.
  txtCode->installEventFilter(this);
  setAcceptDrops(true);

  Form_Load();
}

frmVessaConfig frmVessaConfig::FromSettings(const Settings& settings) {
  frmVessaConfig config;
  config.Caption = settings.Caption;
  config.SampleLink = settings.SampleLink;
  config.FeedbackPage = settings.FeedbackPage;
  config.SharePrefix1 = settings.SharePrefix1;
  config.SharePrefix2 = settings.SharePrefix2;
  config.Query = QueryConfigFor(settings);
  return config;
}

void frmVessa::SetConfig(frmVessaConfig config) {
  if (m_busy) return;
  m_config = std::move(config);
  setWindowTitle(forms::ToQString(m_config.Caption));
}

frmVessa::~frmVessa() {
  Form_QueryUnload();
}

void frmVessa::BuildFromDefinition() {
  QFile file(":/vessa/frmVessa.frm");
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the window's definition is missing");
  QByteArray data = file.readAll();
  auto parsed =
      ParsePropertySections(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
  if (auto* error = std::get_if<ParseError>(&parsed))
    throw std::runtime_error("frmVessa.frm: " + error->ToString());

  std::map<std::u16string, QWidget*> parents{{u"frmVessa", this}};
  std::map<std::u16string, GoldButton**> buttons{{u"cmdGetURL", &cmdGetURL}, {u"Command3", &Command3},
                                                 {u"Command4", &Command4},   {u"Command5", &Command5},
                                                 {u"cmdTD1", &cmdTD1},       {u"cmdTD2", &cmdTD2},
                                                 {u"cmdTD3", &cmdTD3},       {u"GoldButton3", &GoldButton3}};

  for (const PropertySection& section : std::get<std::vector<PropertySection>>(parsed)) {
    const PropertyBag& bag = section.Bag;
    const std::u16string kind = Text(bag, u"kind");
    if (kind == u"Form") {
      setFixedSize(Long(bag, u"clientwidth"), Long(bag, u"clientheight"));
      setFont(FontOf(bag.ReadProperty(u"font"), font()));
      continue;
    }
    std::u16string parentName = Text(bag, u"parent");
    QWidget* parent = parents.count(parentName) ? parents[parentName] : this;
    QWidget* widget = nullptr;
    const auto [base, index] = SplitIndex(section.Name);

    if (kind == u"GoldButton") {
      auto* button = new GoldButton(parent);
      button->setObjectName(forms::ToQString(section.Name));
      button->setGeometry(Long(bag, u"left"), Long(bag, u"top"), Long(bag, u"width"), Long(bag, u"height"));
      button->ReadProperties(bag);
      if (auto it = buttons.find(section.Name); it != buttons.end()) *it->second = button;
      widget = button;
    } else if (kind == u"Label") {
      auto* label = new forms::Label(parent);
      label->setText(forms::ToQString(Text(bag, u"caption")));
      label->setAlignment(AlignmentOf(Long(bag, u"alignment")) | Qt::AlignTop);
      if (bag.Contains(u"forecolor"))
        label->SetForeColor(static_cast<std::uint32_t>(Long(bag, u"forecolor")));
      if (Long(bag, u"mousepointer") == 14) label->setCursor(Qt::WhatsThisCursor);  // arrow and question mark
      if (section.Name == u"LabelLinkTavrel") LabelLinkTavrel = label;
      if (base == u"Label1") Label1.Add(label);
      widget = label;
    } else if (kind == u"TextBox" && Flag(bag, u"multiline", false)) {
      auto* box = new forms::MultiLineTextBox(parent);
      box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      if (section.Name == u"Text1") Text1 = box;
      widget = box;
    } else if (kind == u"TextBox") {
      auto* box = new forms::TextBox(parent);
      box->SetColors(static_cast<std::uint32_t>(Long(bag, u"backcolor", 0xFFFFFF)),
                     static_cast<std::uint32_t>(Long(bag, u"forecolor", 0)));
      box->setAlignment(AlignmentOf(Long(bag, u"alignment")) | Qt::AlignVCenter);
      box->setReadOnly(Flag(bag, u"locked", false));
      box->SetText(Text(bag, u"text"));
      if (section.Name == u"txtCode") txtCode = box;
      if (base == u"Text3") Text3.Add(box);
      widget = box;
    } else if (kind == u"Frame") {
      auto* frame = new forms::Frame(forms::ToQString(Text(bag, u"caption")), parent);
      if (section.Name == u"Frame1") Frame1 = frame;
      widget = frame;
    } else {
      throw std::runtime_error("frmVessa.frm: unknown kind of control in section " +
                               forms::ToQString(section.Name).toStdString());
    }

    widget->setObjectName(forms::ToQString(section.Name));
    if (kind != u"GoldButton") {
      widget->setGeometry(Long(bag, u"left"), Long(bag, u"top"), Long(bag, u"width"), Long(bag, u"height"));
      widget->setFont(FontOf(bag.ReadProperty(u"font"), parent->font()));
      if (bag.Contains(u"tooltiptext")) widget->setToolTip(forms::PlainToolTip(Text(bag, u"tooltiptext")));
    }
    if (!Flag(bag, u"visible", true)) widget->hide();
    if (index >= 0 && base != u"Label1" && base != u"Text3")
      throw std::runtime_error("frmVessa.frm: unexpected control array member");
    parents[section.Name] = widget;
  }
  if (!txtCode || !Text1 || Text3.Count() != 5 || Label1.Count() != 6 || !LabelLinkTavrel || !Frame1 ||
      !cmdGetURL || !Command3 || !Command4 || !Command5 || !cmdTD1 || !cmdTD2 || !cmdTD3 || !GoldButton3)
    throw std::runtime_error("frmVessa.frm lacks a control of the window");
  FitHexDigits(Text3(ExtractionResult::Sha1), kSha1Digits);
}

void frmVessa::ShowCentred() {
  show();
  OfferNoResize(this);
  // The frame (title bar, border) is known once shown; move() places the frame.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void frmVessa::Form_Load() {
  Text1->SetText(u"");
  txtCode->SetToolTip(u"双击从剪贴板中复制...");
  for (forms::TextBox* box : Text3) box->SetToolTip(u"双击复制到剪贴板...");
  if (!(m_config.OpenSession ? m_config.OpenSession() : mGetJson::OpenSession()))
    m_dialogs.MsgBox(u"初始化失败，程序可能无法正常工作！", vbOKOnly);
  // The coordinate unit is the pixel throughout.
}

void frmVessa::Form_QueryUnload() {
  if (m_unloaded) return;
  m_unloaded = true;
  mGetJson::CloseHandles();
}

void frmVessa::closeEvent(QCloseEvent* event) {
  if (m_busy) {
    // The command's worker still uses the handles: its transfer is cancelled, and the
    // close is carried out as soon as the command has returned.
    m_cancel = true;
    if (m_handOffCancel) m_handOffCancel->Cancel();
    m_closePending = true;
    event->ignore();
    return;
  }
  Form_QueryUnload();
  event->accept();
}

bool frmVessa::RunBusy(const std::function<void()>& work) {
  std::atomic<bool> done{false}, threw{false};
  QEventLoop loop;
  std::thread worker([&] {
    // An exception leaving the worker would end the program (in practice, memory
    // running out): the caller is told instead.
    try {
      work();
    } catch (...) {
      threw = true;
    }
    done = true;
    // Posted to the loop's thread: it quits the loop even when posted before exec starts.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // An application quit ends every loop at once; the worker may still need the GUI
  // thread for its dialogs, so events go on until it is done.
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  return !threw;
}

void frmVessa::RunCommand(const std::function<void()>& work, const std::function<void()>& finish) {
  m_busy = true;
  qApp->installEventFilter(this);
  if (RunBusy(work))
    finish();
  else if (!m_closePending)
    m_dialogs.MsgBox(TranslatedMessage(u"内存不足"), vbExclamation);
  // Input that arrived during the command is dropped before the window takes input again.
  QCoreApplication::processEvents();
  qApp->removeEventFilter(this);
  m_busy = false;
  if (m_closePending) close();
}

bool frmVessa::eventFilter(QObject* watched, QEvent* event) {
  if (m_busy && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: return true;  // dropped: the window takes no input during a command
      default: break;
    }
  }
  if (watched == txtCode && m_batchOpener && !m_busy) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
        OfferBatch(forms::GetClipboardText()))
      return true;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData()->hasText() && ForBatch(forms::FromQString(drag->mimeData()->text()))) {
        drag->acceptProposedAction();
        return true;
      }
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->mimeData()->hasText() && OfferBatch(forms::FromQString(drop->mimeData()->text()))) {
        drop->acceptProposedAction();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool frmVessa::ForBatch(std::u16string_view text) const {
  return m_batchOpener &&
         FindLinks(text, m_config.SharePrefix1, m_config.SharePrefix2, {.BareCodes = true, .Max = 2})
                 .size() >= 2;
}

bool frmVessa::OfferBatch(std::u16string_view text) {
  if (!ForBatch(text)) return false;
  m_batchOpener(text);
  return true;
}

void frmVessa::dragEnterEvent(QDragEnterEvent* event) {
  if (!m_busy && event->mimeData()->hasText() && ForBatch(forms::FromQString(event->mimeData()->text())))
    event->acceptProposedAction();
  else
    event->ignore();
}

void frmVessa::dropEvent(QDropEvent* event) {
  if (!m_busy && event->mimeData()->hasText() && OfferBatch(forms::FromQString(event->mimeData()->text())))
    event->acceptProposedAction();
  else
    event->ignore();
}

void frmVessa::cmdGetURL_Click() {
  if (m_busy) return;
  std::u16string pickCode = ReadPickCode(txtCode->Text(), m_config.SharePrefix1, m_config.SharePrefix2);
  if (pickCode.empty()) {
    txtCode->SetText(u"");
    return;
  }
  // The placeholder host would make the query fail without a word: say what is missing.
  if (IsPlaceholderApiHost(m_config.Query.ApiHost)) {
    m_dialogs.MsgBox(kSettingsNotFilledIn, vbInformation, u"提示");
    return;
  }
  // From here to the end of the display the window takes no input, so that a click made
  // meanwhile neither runs a second query nor acts on half-shown results.
  cmdGetURL->LetProperty(u"Enabled", false);
  std::u16string reply;
  ReplyInterpretation outcome;
  mGetJson::QueryFailure failure;
  mGetJson::ReplyFacts facts;
  // The query and the reading of its reply run off the window's thread, so a large or
  // slow reply keeps the window painting. The parser's error text is used by this
  // command alone meanwhile.
  mGetJson::QueryConfig query = m_config.Query;
  query.Cancel = &m_cancel;  // a close meanwhile ends the transfer
  RunCommand(
      [&] {
        reply = mGetJson::GetPickCodeInfo(pickCode, query, &m_dialogs);
        failure = mGetJson::LastFailure();
        facts = mGetJson::LastReplyFacts();
        outcome = InterpretReply(reply);
      },
      [&] {
        Text1->SetText(reply);
        cmdGetURL->LetProperty(u"Enabled", true);
        if (m_closePending) return;
        if (outcome.Outcome == ReplyOutcome::Result) {
          for (int i = 0; i < Text3.Count(); ++i)
            Text3(i)->SetText(i == ExtractionResult::FileName ? ShowBidiControls(outcome.Result[i])
                                                              : outcome.Result[i]);
        } else if (auto message = MessageFor(outcome)) {
          m_dialogs.MsgBox(TranslatedMessage(message->Text.Pattern, message->Text.Args), message->Style,
                           message->Title);
        } else if (auto cause = WindowCauseOfNoReply(failure, facts, query.ApiHost)) {
          m_dialogs.MsgBox(TranslatedMessage(cause->Chinese, cause->Args), vbExclamation);
        }
      });
}

bool frmVessa::ReadLink(std::u16string_view text) {
  if (m_busy) return false;
  txtCode->SetText(text);
  cmdGetURL_Click();
  return true;
}

void frmVessa::txtCode_DblClick() {
  std::u16string clipboard = forms::GetClipboardText();
  if (OfferBatch(clipboard)) return;
  std::u16string text = TrimSpaces(clipboard);
  if (!text.empty()) txtCode->SetText(text);
}

void frmVessa::CopyBox(int index) {
  std::u16string text = Text3(index)->Text();
  if (!text.empty()) forms::SetClipboardText(text);
}

void frmVessa::Text3_DblClick(int index) {
  std::u16string text = Text3(index)->Text();
  if (text.empty()) return;
  forms::SetClipboardText(text);
  m_dialogs.MsgBox(u"内容已复制到系统剪贴板！", vbInformation, u"提示");
}

void frmVessa::HandOff(int index, std::u16string_view comment) {
  std::u16string text = Text3(index)->Text();
  if (TrimSpaces(text).empty()) return;
  std::unique_ptr<AutomationObject> agent;
  try {
    agent = m_registry.CreateObject(kThunderAgent);
  } catch (const std::exception&) {
  }
  if (!agent) return;  // no download manager configured: nothing to say
  const std::u16string fileName = Text3(ExtractionResult::FileName)->Text();
  std::string failed;
  // Off the window's thread, as a query: a download manager that does not answer keeps
  // the window painting, and a close ends the exchange at once.
  auto* aria2 = dynamic_cast<Aria2Agent*>(agent.get());
  if (aria2) aria2->SetCancel(m_handOffCancel = std::make_shared<HttpCancel>());
  RunCommand(
      [&] {
        try {
          if (aria2) {
            // The agent's AddTask has no place for the SHA1 aria2 verifies the file with.
            if (!HandOffAllowed(text))
              throw RuntimeError(err::InvalidProcedureCall, std::string(kHandOffRefused));
            Aria2Task task;
            task.url = text;
            task.out = fileName;
            task.checksum = Aria2Sha1Checksum(Text3(ExtractionResult::Sha1)->Text());
            aria2->Queue(std::move(task));
          } else {
            AutoValue url = text, name = fileName, path = std::u16string(),
                      comments = std::u16string(comment), referURL = std::u16string(),
                      startMode = std::int16_t{-1}, onlyFromOrigin = std::int16_t{0},
                      originThreadCount = std::int16_t{-1};
            CallByRef(*agent, u"AddTask", url, name, path, comments, referURL, startMode, onlyFromOrigin,
                      originThreadCount);
          }
          AutoValue one = std::int16_t{1};
          CallByRef(*agent, u"CommitTasks2", one);
        } catch (const std::exception& e) {
          failed = e.what();
          if (failed.empty()) failed = "the download manager reported an error";
        }
      },
      [&] {
        if (m_closePending) return;
        GoldButton* button = index == 2 ? cmdTD1 : index == 3 ? cmdTD2 : cmdTD3;
        if (!failed.empty())
          m_dialogs.MsgBox(TranslatedMessage(kHandOffFailed, {HandOffFailureText(failed)}), vbExclamation);
        else
          QToolTip::showText(button->mapToGlobal(button->rect().bottomLeft()),
                             QCoreApplication::translate("Messages", "已交给下载工具。"), button);
      });
  m_handOffCancel.reset();
}

void frmVessa::AddThunderTask(std::u16string pURL, std::u16string pFileName, std::u16string pPath,
                              std::u16string pComments, std::u16string pReferURL, std::int16_t nStartMode,
                              std::int16_t nOnlyFromOrigin, std::int16_t nOriginThreadCount) {
  // Every failure is ignored and the next step runs, as the agent is an outside part.
  std::unique_ptr<AutomationObject> agent;
  try {
    agent = m_registry.CreateObject(kThunderAgent);
  } catch (const std::exception&) {
  }
  AutoValue url = std::move(pURL), fileName = std::move(pFileName), path = std::move(pPath),
            comments = std::move(pComments), referURL = std::move(pReferURL), startMode = nStartMode,
            onlyFromOrigin = nOnlyFromOrigin, originThreadCount = nOriginThreadCount;
  try {
    if (!agent) throw RuntimeError(err::ObjectRequired);
    CallByRef(*agent, u"AddTask", url, fileName, path, comments, referURL, startMode, onlyFromOrigin,
              originThreadCount);
  } catch (const std::exception&) {
  }
  try {
    if (!agent) throw RuntimeError(err::ObjectRequired);
    AutoValue one = std::int16_t{1};
    CallByRef(*agent, u"CommitTasks2", one);
  } catch (const std::exception&) {
  }
}

void frmVessa::GoldButton3_Click() {
  showMinimized();
  if (m_monitorPower) m_monitorPower();
}

void frmVessa::LabelLinkTavrel_Click() {
  try {
    auto browser = m_registry.CreateObject(kBrowser);
    browser->Let(u"Visible", true);
    AutoValue page = m_config.FeedbackPage;
    CallByRef(*browser, u"Navigate", page);
  } catch (const std::exception&) {
    // No browser: nothing to show, and nothing breaks.
  }
}

void frmVessa::mouseMoveEvent(QMouseEvent* event) {
  // Only moves over the window's own surface; moves over a control go to that control.
  if (!childAt(event->position().toPoint())) LabelLinkTavrel->SetForeColor(kLabelOverWindow);
  QWidget::mouseMoveEvent(event);
}

}  // namespace vessa
