// The main window on the offscreen platform against the stand-in service: layout, the Read
// command and its replies, paste, copy, hand-off, monitor off, feedback link, label colours,
// and input while a query runs.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <atomic>
#include <chrono>
#include <thread>

#include "adapters/aria2/Aria2Agent.h"
#include "app/frmVessa.h"
#include "forms/FormsDialogs.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "tests/forms/FormsTestApp.h"
#include "tests/support/StandIn.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"
#include "workflow/Settings.h"
#include "workflow/Workflow.h"

namespace vessa {
namespace {

using forms::ModalBox;
using vessa::testing::SpinUntil;
using vessa::testing::TestApp;

// Records every late-bound call with its arguments' values, and counts instances.
class RecordingAgent : public AutomationObject {
 public:
  struct Record {
    std::u16string Name;
    std::vector<AutoValue> Args;
  };
  static inline std::vector<Record> calls;
  static inline int instances = 0;
  RecordingAgent() { ++instances; }
  AutoValue Call(std::u16string_view name, std::span<AutoValue* const> args) override {
    Record call{std::u16string(name), {}};
    for (AutoValue* arg : args) call.Args.push_back(*arg);
    calls.push_back(call);
    return {};
  }
  void Let(std::u16string_view name, const AutoValue& value) override {
    calls.push_back({u"Let " + std::u16string(name), {value}});
  }
};

class frmVessaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(m_service.Start());
    RecordingAgent::calls.clear();
    RecordingAgent::instances = 0;
    QGuiApplication::clipboard()->clear();
  }

  frmVessaConfig Config() {
    frmVessaConfig config = frmVessaConfig::FromSettings(m_settings);
    config.Query.ApiHost = ToUtf16(m_service.HostPort());
    return config;
  }

  // A window whose message boxes are recorded instead of shown.
  std::unique_ptr<frmVessa> Open(frmVessaConfig config) {
    m_dialogs.SetModalHook([this](const ModalBox& box) {
      m_boxes.push_back(box);
      return std::u16string();
    });
    auto window = std::make_unique<frmVessa>(std::move(config), m_dialogs, m_registry);
    window->SetMonitorPower([] {});
    window->show();
    return window;
  }
  std::unique_ptr<frmVessa> Open() { return Open(Config()); }

  // The stand-in answers each query after 100 ms, so a probe can act while it runs.
  void SlowReplies() {
    standin::Options options;
    options.Mode = standin::Fault::Slow;
    options.SlowDelayMs = 100;
    m_service.SetOptions(options);
  }

  // Clicks Read and runs the action once while the query is under way; false when the
  // query ended before the action could run.
  static bool ClickReadAndDuringTheQuery(frmVessa* w, const std::function<void()>& action) {
    bool ran = false;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (ran || !w->Busy()) return;
      ran = true;
      action();
    });
    probe.start();
    Click(w->cmdGetURL);
    probe.stop();
    return ran;
  }

  static void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  static void DoubleClick(QWidget* widget) {
    QPointF at = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      {});
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    {});
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &dbl);
  }
  static void MoveOver(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(widget, &move);
  }
  static std::array<std::u16string, 5> Boxes(const frmVessa& w) {
    std::array<std::u16string, 5> out;
    for (int i = 0; i < 5; ++i) out[i] = w.Text3(i)->Text();
    return out;
  }
  static void FillBoxes(frmVessa& w, std::u16string_view text) {
    for (int i = 0; i < 5; ++i) w.Text3(i)->SetText(text);
  }
  std::u16string Code(std::string_view pickCode) { return m_settings.SharePrefix1 + ToUtf16(pickCode); }

  // A loopback server that answers every query with `body`; the config points at it.
  struct BodyServer {
    httplib::Server server;
    std::string body;
    std::atomic<int> served{0};
    std::thread serving;
    int port = 0;
    BodyServer() {
      server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "text/plain");
        ++served;
      });
      port = server.bind_to_any_port("127.0.0.1");
      serving = std::thread([this] { server.listen_after_bind(); });
    }
    ~BodyServer() {
      server.stop();
      serving.join();
    }
    std::u16string HostPort() const { return u"127.0.0.1:" + ToUtf16(std::to_string(port)); }
  };
  frmVessaConfig ConfigFor(const BodyServer& server) {
    frmVessaConfig config = Config();
    config.Query.ApiHost = server.HostPort();
    return config;
  }
  static std::string Reply(std::string_view fileName, std::string_view sha1, std::string_view url) {
    return R"({"State":true,"FileName":")" + std::string(fileName) + R"(","Sha1":")" + std::string(sha1) +
           R"(","DownloadUrl":[{"Url":")" + std::string(url) + R"("},{"Url":"n"},{"Url":"b"}]})";
  }

  standin::Service m_service;
  Settings m_settings;
  forms::FormsDialogs m_dialogs{u"Vessa"};
  AutomationRegistry m_registry;
  std::vector<ModalBox> m_boxes;
};

TEST_F(frmVessaTest, LayoutAndButtonsComeFromTheStoredDefinition) {
  auto w = Open();
  EXPECT_EQ(w->size(), QSize(770, 181));
  EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed border";
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  struct Case {
    QWidget* control;
    QRect geometry;
  } cases[] = {
      {w->Label1(0), {128, 12, 129, 17}},
      {w->txtCode, {256, 8, 273, 23}},
      {w->cmdGetURL, {536, 8, 101, 21}},
      {w->Frame1, {4, 32, 761, 117}},
      {w->Text3(0), {76, 16, 233, 23}},
      {w->Text3(1), {464, 16, 289, 23}},
      {w->Text3(4), {76, 88, 553, 23}},
      {w->Command5, {632, 89, 53, 21}},
      {w->cmdTD3, {688, 89, 65, 21}},
      {w->GoldButton3, {4, 152, 161, 21}},
      {w->LabelLinkTavrel, {620, 160, 137, 17}},
      {w->Text1, {4, 380, 761, 61}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.control->geometry(), c.geometry) << c.control->objectName().toStdString();
  EXPECT_EQ(w->Text3(2)->parentWidget(), w->Frame1);
  {
    // The frame's border runs along its top, at y = 32 in the window.
    const QImage frame = w->Frame1->grab().toImage();
    const int inside = qGray(frame.pixel(300, 10));
    int border = -1;
    for (int y = 0; y < 10 && border < 0; ++y)
      if (qGray(frame.pixel(300, y)) < inside - 8) border = y;  // the border's line is darker
    EXPECT_EQ(border, 0) << "the border lies " << border << " pixels below the frame's top";
  }
  EXPECT_FALSE(w->Text1->isVisible());
  EXPECT_TRUE(w->Text3(0)->isReadOnly());
  EXPECT_FALSE(w->txtCode->isReadOnly());
  EXPECT_EQ(w->txtCode->Text(), m_settings.SampleLink);
  EXPECT_EQ(w->txtCode->toolTip(), "双击从剪贴板中复制...");
  EXPECT_EQ(w->Text3(3)->toolTip(), "双击复制到剪贴板...");
  EXPECT_EQ(w->LabelLinkTavrel->toolTip(), "点击此处反馈问题...");
  EXPECT_EQ(w->LabelLinkTavrel->cursor().shape(), Qt::WhatsThisCursor);
  EXPECT_EQ(w->LabelLinkTavrel->ForeColor(), 0xC00000u);
  EXPECT_EQ(w->Label1(1)->text(), "文件名：");

  struct ButtonCase {
    GoldButton* button;
    std::u16string caption;
  } buttons[] = {{w->cmdGetURL, u"读取"},
                 {w->Command3, u"复制"},
                 {w->cmdTD2, u"迅雷下载"},
                 {w->GoldButton3, u"关闭显示器，休息一下"}};
  for (const ButtonCase& b : buttons) {
    EXPECT_EQ(b.button->Caption(), b.caption);
    EXPECT_EQ(b.button->Alignment(), 2);
    EXPECT_EQ(b.button->OnHover(), 5);
    EXPECT_EQ(b.button->ForeColor(), static_cast<OLE_COLOR>(-2147483630));
    EXPECT_EQ(b.button->SkinDisabledText(), static_cast<OLE_COLOR>(-2147483632));
    EXPECT_EQ(b.button->SkinHighlight(), static_cast<OLE_COLOR>(-2147483628));
    ASSERT_TRUE(b.button->Font());
    EXPECT_EQ(b.button->Font()->Name, u"Tahoma");
    EXPECT_EQ(b.button->Font()->Size, 9);
    EXPECT_TRUE(b.button->Enabled());
  }
  EXPECT_TRUE(m_boxes.empty());

  w->ShowCentred();
  QRect area = QGuiApplication::primaryScreen()->availableGeometry(), frame = w->frameGeometry();
  EXPECT_LE(std::abs((frame.left() - area.left()) - (area.right() - frame.right())), 1) << "centred across";
  EXPECT_LE(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())), 1) << "centred down";
}

TEST_F(frmVessaTest, ReadFillsTheFiveBoxes) {
  auto w = Open();
  w->txtCode->SetText(u"  " + Code("vessademo1") + u" ");
  Click(w->cmdGetURL);
  const standin::DemoFile* file = standin::FindDemoFile("vessademo1");
  EXPECT_EQ(w->Text3(0)->Text(), file->FileName);
  EXPECT_EQ(w->Text3(1)->Text(), ToUtf16(file->Sha1));
  std::string base = m_service.BaseUrl() + "/files/";
  EXPECT_EQ(w->Text3(2)->Text(), ToUtf16(base + "telecom/vessademo1/vessademo1.txt"));
  EXPECT_EQ(w->Text3(3)->Text(), ToUtf16(base + "netcom/vessademo1/vessademo1.txt"));
  EXPECT_EQ(w->Text3(4)->Text(), ToUtf16(base + "backup/vessademo1/vessademo1.txt"));
  EXPECT_TRUE(w->cmdGetURL->Enabled());
  EXPECT_EQ(w->Text1->Text().rfind(u"{\"State\":true", 0), 0u);
  EXPECT_EQ(w->txtCode->Text(), u"  " + Code("vessademo1") + u" ") << "the input stays as typed";
  ASSERT_EQ(m_service.Requests().size(), 1u);
  EXPECT_NE(m_service.Requests()[0].Target.find("pickcode=vessademo1&"), std::string::npos);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(frmVessaTest, InputWithoutAPickCodeEmptiesTheBoxAndSendsNothing) {
  auto w = Open();
  for (std::u16string input : {std::u16string(), std::u16string(u"    "), m_settings.SharePrefix1,
                               u" " + m_settings.SharePrefix2 + u"  "}) {
    w->txtCode->SetText(input);
    Click(w->cmdGetURL);
    EXPECT_EQ(w->txtCode->Text(), u"");
  }
  EXPECT_TRUE(m_service.Requests().empty());
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_TRUE(w->Text1->Text().empty());
}

// With the placeholder API host still in place, Read says that the settings are not
// filled in instead of a query that would fail without a word; an empty input still
// only empties the box.
TEST_F(frmVessaTest, ReadWithThePlaceholderHostSaysTheSettingsAreNotFilledIn) {
  frmVessaConfig config = frmVessaConfig::FromSettings(Settings());
  auto w = Open(config);
  w->txtCode->SetText(u"   ");
  Click(w->cmdGetURL);
  EXPECT_EQ(w->txtCode->Text(), u"");
  EXPECT_TRUE(m_boxes.empty());

  w->txtCode->SetText(Code("vessademo1"));
  Click(w->cmdGetURL);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].prompt, u"设置还没有填写：请在设置中填写服务的 API 主机和校验值。");
  EXPECT_EQ(m_boxes[0].title, u"提示");
  EXPECT_EQ(m_boxes[0].icon, QMessageBox::Information);
  EXPECT_TRUE(w->cmdGetURL->Enabled());
  EXPECT_EQ(w->txtCode->Text(), Code("vessademo1"));
  EXPECT_TRUE(w->Text1->Text().empty());
  EXPECT_TRUE(m_service.Requests().empty());
}

// A Read that gives no reply object because something failed says why in a box with the
// application's title; the boxes keep their texts and Read is enabled again.
TEST_F(frmVessaTest, RepliesWithoutAnObjectSayWhyAndKeepTheBoxes) {
  standin::Service closed;
  ASSERT_TRUE(closed.Start());
  const std::u16string deadHost = ToUtf16(closed.HostPort());
  closed.Stop();  // nothing listens there any more: the connection is refused
  const std::u16string host = ToUtf16(m_service.HostPort());
  struct Case {
    const char* name;
    standin::Fault fault;
    std::u16string apiHost, prompt;
    bool replied;
  } cases[] = {
      {"html", standin::Fault::Html, host, u"回复不是 JSON（text/html）", true},
      {"500", standin::Fault::ServerError500, host, host + u" 回答 HTTP 500 Internal Server Error", true},
      {"refused", standin::Fault::None, deadHost, u"无法连接 " + deadHost + u"：连接被拒绝或主机不可达",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmVessaConfig config = Config();
    config.Query.ApiHost = c.apiHost;
    standin::Options options;
    options.Mode = c.fault;
    m_service.SetOptions(options);
    m_boxes.clear();
    auto w = Open(config);
    FillBoxes(*w, u"earlier");
    w->txtCode->SetText(u"vessademo1");
    Click(w->cmdGetURL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].prompt, c.prompt);
    EXPECT_EQ(m_boxes[0].title, u"Vessa");
    EXPECT_EQ(m_boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(Boxes(*w)[0], u"earlier");
    EXPECT_TRUE(w->cmdGetURL->Enabled());
    EXPECT_EQ(w->Text1->Text().empty(), !c.replied);
  }
}

TEST_F(frmVessaTest, CutOffReplyShowsTheParserText) {
  standin::Options options;
  options.Mode = standin::Fault::CutOff;
  m_service.SetOptions(options);
  auto w = Open();
  FillBoxes(*w, u"earlier");
  w->txtCode->SetText(u"vessademo1");
  Click(w->cmdGetURL);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].title, u"解析出错");
  EXPECT_EQ(m_boxes[0].icon, QMessageBox::Information);
  ReplyInterpretation expected = InterpretReply(w->Text1->Text());
  ASSERT_EQ(expected.Outcome, ReplyOutcome::ParseError);
  EXPECT_FALSE(m_boxes[0].prompt.empty());
  EXPECT_EQ(m_boxes[0].prompt, expected.Message);
  EXPECT_EQ(Boxes(*w)[4], u"earlier");
  EXPECT_TRUE(w->cmdGetURL->Enabled());
}

TEST_F(frmVessaTest, FailureReplyShowsTheMessageAndKeepsTheBoxes) {
  auto w = Open();
  w->txtCode->SetText(Code("vessademo1"));
  Click(w->cmdGetURL);
  auto filled = Boxes(*w);
  w->txtCode->SetText(Code("nosuchcode"));
  Click(w->cmdGetURL);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].prompt, u"出错信息：" + std::u16string(standin::kUnknownCodeMessage));
  EXPECT_EQ(m_boxes[0].title, u"错误");
  EXPECT_EQ(m_boxes[0].icon, QMessageBox::Information);
  EXPECT_EQ(Boxes(*w), filled);
}

// Replies of shapes the service never sends must neither end the program nor leave Read
// disabled; the boxes keep their texts.
TEST_F(frmVessaTest, MalformedRepliesLeaveReadUsable) {
  const std::string urls = R"([{"Url":"a"},{"Url":"b"},{"Url":"c"}])";
  const std::string replies[] = {
      R"([{"State":true}])",
      R"({"State":true,"FileName":"f","DownloadUrl":[{"Url":"a"}]})",
      R"({"State":true,"FileName":"f","DownloadUrl":5})",
      R"({"State":"yes","DownloadUrl":)" + urls + "}",
      R"({"State":null})",
      R"({"State":true,"FileName":{},"DownloadUrl":)" + urls + "}",
      R"({"State":true,"DownloadUrl":[1,2,3]})",
  };
  BodyServer server;
  auto w = Open(ConfigFor(server));
  for (const std::string& reply : replies) {
    server.body = reply;
    FillBoxes(*w, u"earlier");
    w->txtCode->SetText(u"vessademo1");
    Click(w->cmdGetURL);
    EXPECT_TRUE(w->cmdGetURL->Enabled()) << reply;
    EXPECT_EQ(Boxes(*w)[2], u"earlier") << reply;
    EXPECT_EQ(w->Text1->Text(), ToUtf16(reply));
  }
  w.reset();  // closes the kept-alive connection, so the server stops at once
}

// The reply reaches the boxes and the clipboard exactly: no-break space, line separator,
// CR LF and a lone CR stay; a 40,028-character URL is not cut; the boxes show the
// beginning of their texts, and the 40 SHA1 digits fit their box.
TEST_F(frmVessaTest, ResultsKeepTheReplyExactly) {
  const std::string sha1 = "1F0A7C3E9B2D4F6A8C0E1B3D5F7A9C2E4B6D8F0A";
  const std::string url = "http://h.example.com/" + std::string(40028 - 21, 'a');
  BodyServer server;
  server.body = Reply(R"(A\u00a0B\u2028C\r\nD\rE)", sha1, url);
  auto w = Open(ConfigFor(server));
  w->txtCode->SetText(u"vessademo1");
  Click(w->cmdGetURL);
  const std::u16string fileName = u"A\u00A0B\u2028C\r\nD\rE";
  EXPECT_EQ(InterpretReply(ToUtf16(server.body)).Result[0], fileName) << "what vessa-cli reports";
  EXPECT_EQ(w->Text1->Text(), ToUtf16(server.body));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(w->Text3(i)->cursorPosition(), 0) << "box " << i << " shows its start";
  QFontMetricsF metrics(w->Text3(1)->font());
  EXPECT_LE(metrics.horizontalAdvance(QString(40, 'D')), w->Text3(1)->width() - 6) << "widest digits fit";
  DoubleClick(w->Text3(0));
  EXPECT_EQ(forms::GetClipboardText(), fileName);
  Click(w->Command3);
  EXPECT_EQ(forms::GetClipboardText().size(), url.size());
  w.reset();
}

// A service message full of markup is shown as the characters it holds.
TEST_F(frmVessaTest, ServiceMessageIsPlainText) {
  BodyServer server;
  server.body = R"({"State":false,"Message":"<b>bold</b> <a href='file:///etc/passwd'>x</a>"})";
  auto w = Open(ConfigFor(server));
  w->txtCode->SetText(u"vessademo1");
  Click(w->cmdGetURL);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].prompt, u"出错信息：<b>bold</b> <a href='file:///etc/passwd'>x</a>");
  EXPECT_EQ(m_boxes[0].format, Qt::PlainText);
  w.reset();
}

// A large reply of many small errors: parsed off the window's thread, so the window
// keeps painting and a click made meanwhile is dropped rather than run afterwards; the
// message box shows the beginning of the error text, bounded.
TEST_F(frmVessaTest, LargeReplyOfManyErrorsKeepsTheWindowUsable) {
  BodyServer server;
  server.body = "{";
  for (int i = 0; i < 300000; ++i) server.body += "\"k" + std::to_string(i) + "\" 1,";
  server.body += "}";
  auto w = Open(ConfigFor(server));
  w->txtCode->SetText(u"vessademo1");
  int paintsAfterReply = 0;
  struct PaintCounter : QObject {
    BodyServer* server;
    int* count;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint && server->served > 0 &&
          forms::CurrentMousePointer() == forms::MousePointer::Default)
        ++*count;
      return false;
    }
  } counter;
  counter.server = &server;
  counter.count = &paintsAfterReply;
  w->installEventFilter(&counter);
  bool clicked = false;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // The query is over once its hourglass is gone: the command is reading the reply.
    if (!w->Busy() || server.served == 0 || forms::CurrentMousePointer() != forms::MousePointer::Default)
      return;
    w->update();
    if (clicked) return;
    clicked = true;
    // Posted like a click of the user's, to be delivered when the window takes events.
    const QPointF at = QRectF(w->cmdGetURL->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(
          w->cmdGetURL,
          new QMouseEvent(type, at, w->cmdGetURL->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {}));
  });
  probe.start();
  Click(w->cmdGetURL);
  probe.stop();
  QCoreApplication::processEvents();
  EXPECT_EQ(server.served, 1) << "the click during the command ran a second query";
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].title, u"解析出错");
  EXPECT_LT(m_boxes[0].prompt.size(), 3000u);
  EXPECT_EQ(m_boxes[0].prompt.rfind(u"Invalid Key at position ", 0), 0u);
  EXPECT_EQ(m_boxes[0].prompt.substr(m_boxes[0].prompt.size() - 2), u"\n…");
  EXPECT_TRUE(clicked) << "the window took no events while the reply was read";
  EXPECT_GT(paintsAfterReply, 0) << "the window must keep painting while the reply is read";
  w.reset();
}

TEST_F(frmVessaTest, PasteTakesTheTrimmedClipboardText) {
  auto w = Open();
  struct Case {
    QString clipboard;
    std::u16string input;
  } cases[] = {
      {"  abc123xyz0  ", u"abc123xyz0"},
      {"\tcode ", u"\tcode"},
      {"   ", u"\tcode"},  // only spaces: the input stays
      {"", u"\tcode"},
  };
  for (const Case& c : cases) {
    if (c.clipboard.isEmpty())
      QGuiApplication::clipboard()->clear();
    else
      QGuiApplication::clipboard()->setText(c.clipboard);
    DoubleClick(w->txtCode);
    EXPECT_EQ(w->txtCode->Text(), c.input) << c.clipboard.toStdString();
  }
  EXPECT_TRUE(m_service.Requests().empty()) << "paste sends no query";
}

TEST_F(frmVessaTest, StartUpMessageWhenTheSessionCannotBeOpened) {
  mGetJson::CloseHandles();
  frmVessaConfig config = Config();
  config.OpenSession = [] { return false; };
  auto w = Open(config);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].prompt, u"初始化失败，程序可能无法正常工作！");
  EXPECT_EQ(m_boxes[0].title, u"Vessa");
  EXPECT_EQ(m_boxes[0].icon, QMessageBox::NoIcon);
  w->txtCode->SetText(u"vessademo1");
  Click(w->cmdGetURL);
  EXPECT_EQ(m_boxes.size(), 1u) << "later queries show nothing";
  EXPECT_TRUE(m_service.Requests().empty());
  EXPECT_TRUE(w->cmdGetURL->Enabled());
}

TEST_F(frmVessaTest, CopyButtonsAndDoubleClickCopy) {
  auto w = Open();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before");
  Click(w->Command3);  // empty box: the clipboard stays
  EXPECT_EQ(clipboard->text(), "before");
  w->Text3(3)->SetText(u"   ");
  Click(w->Command4);  // spaces are copied as they are
  EXPECT_EQ(clipboard->text(), "   ");
  w->Text3(4)->SetText(u"http://backup/x");
  Click(w->Command5);
  EXPECT_EQ(clipboard->text(), "http://backup/x");
  EXPECT_TRUE(m_boxes.empty()) << "copy buttons show no message";

  DoubleClick(w->Text3(2));  // empty: nothing
  EXPECT_TRUE(m_boxes.empty());
  w->Text3(1)->SetText(u"797B72AB");
  DoubleClick(w->Text3(1));
  EXPECT_EQ(clipboard->text(), "797B72AB");
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].prompt, u"内容已复制到系统剪贴板！");
  EXPECT_EQ(m_boxes[0].title, u"提示");
  EXPECT_EQ(m_boxes[0].icon, QMessageBox::Information);
}

TEST_F(frmVessaTest, HandOffPassesTheUntrimmedUrlByReferenceToAFreshAgent) {
  m_registry.Register(u"ThunderAgent.Agent", [] { return std::make_unique<RecordingAgent>(); });
  auto w = Open();
  w->Text3(2)->SetText(u" http://telecom/x ");
  w->Text3(3)->SetText(u"   ");
  w->Text3(4)->SetText(u"http://backup/x");
  Click(w->cmdTD1);
  Click(w->cmdTD2);  // spaces only: no hand-off
  Click(w->cmdTD3);
  EXPECT_EQ(RecordingAgent::instances, 2);
  ASSERT_EQ(RecordingAgent::calls.size(), 4u);
  const auto& add = RecordingAgent::calls[0];
  EXPECT_EQ(add.Name, u"AddTask");
  std::vector<AutoValue> expected = {std::u16string(u" http://telecom/x "),
                                     std::u16string(),
                                     std::u16string(),
                                     std::u16string(u"电信站点"),
                                     std::u16string(),
                                     std::int16_t{-1},
                                     std::int16_t{0},
                                     std::int16_t{-1}};
  EXPECT_EQ(add.Args, expected);
  EXPECT_EQ(RecordingAgent::calls[1].Name, u"CommitTasks2");
  EXPECT_EQ(RecordingAgent::calls[1].Args, std::vector<AutoValue>{std::int16_t{1}});
  EXPECT_EQ(std::get<std::u16string>(RecordingAgent::calls[2].Args[3]), u"备份站点");
  EXPECT_TRUE(m_boxes.empty());
}

// The hand-off button with the real agent: the URL of the row reaches a real aria2c, with
// the file name as "out" and the SHA1 aria2 checks it against; no box, a short tooltip.
TEST_F(frmVessaTest, HandOffReachesARealAria2) {
  vessa::testing::Aria2Daemon aria2;
  ASSERT_TRUE(aria2.Start()) << "aria2c could not be started";
  RegisterAria2Agent(m_registry, aria2.Endpoint());
  auto w = Open();
  w->txtCode->SetText(u"vessademo2");
  Click(w->cmdGetURL);
  ASSERT_FALSE(w->Text3(3)->Text().empty());
  Click(w->cmdTD2);
  std::u16string gid;
  for (const auto& [known, uri] : vessa::testing::KnownDownloads(aria2.Endpoint()))
    if (uri == w->Text3(3)->Text()) gid = known;
  ASSERT_FALSE(gid.empty()) << "aria2 does not know " << ToUtf8(w->Text3(3)->Text());
  Aria2Reply options = Aria2Call(aria2.Endpoint(), "aria2.getOption", "[\"" + ToUtf8(gid) + "\"]");
  ASSERT_TRUE(options.ok) << options.message;
  const Dictionary* set = options.result.AsDictionary();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Item(u"out").AsText(), w->Text3(0)->Text());
  EXPECT_EQ(set->Item(u"checksum").AsText(), u"sha-1=6866491876f4ff73702d03e64bd20261e19ebd70");
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_FALSE(QToolTip::text().isEmpty());
}

// A configured download manager that refuses the hand-off (a wrong secret, not running)
// is reported in a box that says why.
TEST_F(frmVessaTest, AFailedHandOffSaysSo) {
  vessa::testing::Aria2Daemon aria2;
  ASSERT_TRUE(aria2.Start()) << "aria2c could not be started";
  struct Case {
    const char* name;
    Aria2Endpoint endpoint;
  } cases[] = {
      {"refused secret", {aria2.Endpoint().url, "wrong"}},
      {"not running",
       {"http://127.0.0.1:" + std::to_string(vessa::testing::FreeLoopbackPort()) + "/jsonrpc", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterAria2Agent(m_registry, c.endpoint);
    m_boxes.clear();
    auto w = Open();
    w->Text3(2)->SetText(u"http://127.0.0.1:9/file");
    Click(w->cmdTD1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].prompt.rfind(u"交给下载工具失败：", 0), 0u) << ToUtf8(m_boxes[0].prompt);
    EXPECT_GT(m_boxes[0].prompt.size(), 10u) << "the box says why";
    EXPECT_EQ(m_boxes[0].title, u"Vessa");
    EXPECT_EQ(m_boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(w->cmdTD1->Enabled());
  }
  EXPECT_TRUE(vessa::testing::KnownDownloads(aria2.Endpoint()).empty());
}

// A download manager that never answers: the hand-off runs off the window's thread (its
// event loop goes on), and a close meanwhile ends the exchange at once, without a box.
TEST_F(frmVessaTest, CloseDuringAHandOffToASilentAria2EndsItAtOnce) {
  vessa::testing::MisbehavingEndpoint silent(false);
  ASSERT_NE(silent.Port(), 0);
  RegisterAria2Agent(m_registry, silent.Endpoint());
  auto w = Open();
  w->Text3(2)->SetText(u"http://127.0.0.1:9/file");
  int ticks = 0;
  std::chrono::steady_clock::time_point closedAt;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!w->Busy() || ++ticks != 5) return;
    closedAt = std::chrono::steady_clock::now();
    w->close();
  });
  probe.start();
  Click(w->cmdTD1);
  const auto returned = std::chrono::steady_clock::now();
  probe.stop();
  ASSERT_GE(ticks, 5) << "the window's event loop stood still during the hand-off";
  EXPECT_LT(returned - closedAt, std::chrono::seconds(1)) << "the close waited for the exchange";
  EXPECT_TRUE(silent.Connected(0)) << "the hand-off never reached the endpoint";
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(m_boxes.empty()) << "a cancelled hand-off shows nothing";
}

TEST_F(frmVessaTest, HandOffWithoutADownloadManagerDoesNothingVisible) {
  m_registry.Register(u"ThunderAgent.Agent", [] { return nullptr; });
  auto w = Open();
  for (int i = 2; i < 5; ++i) w->Text3(i)->SetText(u"http://x/");
  Click(w->cmdTD1);
  Click(w->cmdTD2);
  Click(w->cmdTD3);
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_TRUE(w->isVisible());
}

TEST_F(frmVessaTest, MonitorOffMinimisesFirst) {
  auto w = Open();
  bool minimisedWhenSent = false;
  int sent = 0;
  w->SetMonitorPower([&] {
    minimisedWhenSent = w->isMinimized();
    ++sent;
  });
  Click(w->GoldButton3);
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(minimisedWhenSent);
}

TEST_F(frmVessaTest, FeedbackLinkNavigatesAVisibleBrowser) {
  m_registry.Register(u"InternetExplorer.Application", [] { return std::make_unique<RecordingAgent>(); });
  auto w = Open();
  Click(w->LabelLinkTavrel);
  ASSERT_EQ(RecordingAgent::calls.size(), 2u);
  EXPECT_EQ(RecordingAgent::calls[0].Name, u"Let Visible");
  EXPECT_EQ(RecordingAgent::calls[0].Args[0], AutoValue(true));
  EXPECT_EQ(RecordingAgent::calls[1].Name, u"Navigate");
  EXPECT_EQ(RecordingAgent::calls[1].Args[0], AutoValue(m_settings.FeedbackPage));

  m_registry.Register(u"InternetExplorer.Application", [] { return nullptr; });
  Click(w->LabelLinkTavrel);  // no browser: nothing happens
  EXPECT_TRUE(m_boxes.empty());
}

// Moves arrive as the platform delivers them: to the control under the pointer, which
// here keeps them (Qt passes no tracking move from a child up to the window), and a move
// that the window gets itself at a point over a control, such as one over a control that
// takes no input, must change nothing either.
TEST_F(frmVessaTest, LabelColoursFollowThePointer) {
  auto w = Open();
  ASSERT_TRUE(SpinUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }));
  struct Step {
    QWidget* over;
    QPoint at;
    std::uint32_t colour;
  } steps[] = {
      {w->Frame1, {300, 5}, 0xC00000u},         // another control
      {w->Text3(1), {10, 10}, 0xC00000u},       // a box
      {w->LabelLinkTavrel, {5, 5}, 0x0000FFu},  // the label
      {w->Frame1, {300, 5}, 0x0000FFu},         // another control again
      {w.get(), {400, 165}, 0xFF0000u},         // the bare surface
      {w->Label1(0), {5, 5}, 0xFF0000u},        // another label
  };
  for (const Step& step : steps) {
    QTest::mouseMove(w->windowHandle(), step.over->mapTo(w.get(), step.at));
    QCoreApplication::processEvents();
    EXPECT_EQ(w->LabelLinkTavrel->ForeColor(), step.colour)
        << "over " << step.over->objectName().toStdString();
  }
  EXPECT_EQ(w->LabelLinkTavrel->palette().color(QPalette::WindowText), QColor(0, 0, 255));

  MoveOver(w->LabelLinkTavrel, {5, 5});
  for (QWidget* control : {static_cast<QWidget*>(w->Frame1), static_cast<QWidget*>(w->cmdGetURL)}) {
    MoveOver(w.get(), control->mapTo(w.get(), QPoint(5, 5)));  // the window's own move over a control
    EXPECT_EQ(w->LabelLinkTavrel->ForeColor(), 0x0000FFu) << control->objectName().toStdString();
  }
  MoveOver(w.get(), {400, 165});
  EXPECT_EQ(w->LabelLinkTavrel->ForeColor(), 0xFF0000u);
}

// While the query runs the window keeps handling events (paints, timers) but drops user
// input, and Read stays disabled: a second click sends no second query.
TEST_F(frmVessaTest, InputIsDroppedWhileAQueryRuns) {
  SlowReplies();
  auto w = Open();
  QGuiApplication::clipboard()->setText("pasted");
  w->txtCode->SetText(u"vessademo1");
  bool checked = false, busy = false, readEnabled = true, hourglass = false;
  int paints = 0;
  struct PaintCounter : QObject {
    int* count;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter;
  counter.count = &paints;
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (checked || !w->Busy() || m_service.Requests().empty()) return;
    checked = true;
    busy = w->Busy();
    readEnabled = w->cmdGetURL->Enabled();
    hourglass =
        QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    w->installEventFilter(&counter);
    w->update();
    DoubleClick(w->txtCode);  // would paste
    Click(w->cmdGetURL);      // would query again
    QTest::keyClick(w->txtCode, Qt::Key_X);
  });
  probe.start();
  Click(w->cmdGetURL);
  probe.stop();
  EXPECT_TRUE(checked) << "the query ended before the probe ran";
  EXPECT_TRUE(busy);
  EXPECT_FALSE(readEnabled);
  EXPECT_TRUE(hourglass);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the default pointer is back";
  EXPECT_GT(paints, 0) << "the window must keep repainting";
  EXPECT_EQ(w->txtCode->Text(), u"vessademo1");
  EXPECT_EQ(m_service.Requests().size(), 1u);
  EXPECT_EQ(w->Text3(0)->Text(), standin::FindDemoFile("vessademo1")->FileName);
  EXPECT_TRUE(w->cmdGetURL->Enabled());
}

// A close asked for while the query's worker still uses the handles cancels the transfer
// and is carried out once the command has returned; nothing of the reply is shown then.
TEST_F(frmVessaTest, CloseDuringAQueryCancelsItAndClosesAfter) {
  SlowReplies();
  auto w = Open();
  FillBoxes(*w, u"earlier");
  w->txtCode->SetText(u"vessademo1");
  bool closedWhileBusy = true;
  const bool asked = ClickReadAndDuringTheQuery(w.get(), [&] {
    w->close();
    closedWhileBusy = !w->isVisible();
  });
  ASSERT_TRUE(asked) << "the query ended before the probe ran";
  EXPECT_FALSE(closedWhileBusy) << "the handles were still in use";
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Boxes(*w)[0], u"earlier");
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(mGetJson::hSession, 0u) << "the close released the handles";
}

// A close during a query that would otherwise wait out its time-outs ends it at once
// through the query's cancel flag.
TEST_F(frmVessaTest, CloseCancelsAQueryThatWouldWait) {
  standin::Options options;
  options.Mode = standin::Fault::Silent;
  m_service.SetOptions(options);
  frmVessaConfig config = Config();
  config.Query.DeadlineMs = 0;  // only the cancel can end it before the 60 s time-outs
  auto w = Open(config);
  w->txtCode->SetText(u"vessademo1");
  const bool asked = ClickReadAndDuringTheQuery(w.get(), [&] {
    ASSERT_TRUE(SpinUntil([&] { return !m_service.Requests().empty(); }));
    w->close();
  });
  ASSERT_TRUE(asked) << "the query ended before the probe ran";
  EXPECT_EQ(mGetJson::LastFailure().Error, ERROR_INTERNET_OPERATION_CANCELLED);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(m_boxes.empty()) << "a cancelled query shows nothing";
  m_service.Stop();
}

// A query that passes its own bounds says so; the boxes keep their texts.
TEST_F(frmVessaTest, QueryPastItsBoundsIsReported) {
  BodyServer server;
  server.body = Reply("f", "s", "http://t/" + std::string(5000, 'a'));
  standin::Options silent;
  silent.Mode = standin::Fault::Silent;
  struct Case {
    const char* name;
    std::uint64_t maxReplyBytes;
    DWORD deadlineMs;
    bool silentServer;
    std::u16string prompt;
  } cases[] = {
      {"reply too large", 1000, 0, false, u"服务器的回复超过 1000 字节，已停止读取。"},
      {"deadline", 0, 300, true, u"查询在 300 毫秒 内没有完成，已停止。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_boxes.clear();
    frmVessaConfig config = c.silentServer ? Config() : ConfigFor(server);
    if (c.silentServer) m_service.SetOptions(silent);
    config.Query.MaxReplyBytes = c.maxReplyBytes;
    config.Query.DeadlineMs = c.deadlineMs;
    auto w = Open(config);
    FillBoxes(*w, u"earlier");
    w->txtCode->SetText(u"vessademo1");
    Click(w->cmdGetURL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].prompt, c.prompt);
    EXPECT_EQ(m_boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(m_boxes[0].title, u"Vessa");
    EXPECT_EQ(Boxes(*w)[2], u"earlier");
    EXPECT_TRUE(w->cmdGetURL->Enabled());
  }
  m_service.Stop();
}

// An application quit ends every running event loop; the Read command must still wait
// for its worker, which needs the GUI thread to reset the pointer, instead of hanging.
TEST_F(frmVessaTest, ApplicationQuitDuringAQueryDoesNotHang) {
  SlowReplies();
  auto w = Open();
  w->txtCode->SetText(u"vessademo1");
  const bool asked = ClickReadAndDuringTheQuery(w.get(), [] { QCoreApplication::exit(0); });
  ASSERT_TRUE(asked) << "the query ended before the probe ran";
  EXPECT_EQ(w->Text3(0)->Text(), standin::FindDemoFile("vessademo1")->FileName);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace vessa
