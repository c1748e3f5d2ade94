// GoldButton's mouse capture on a real X server (Xvfb) with the real pointer moved by
// xdotool: moves outside the window still reach a hot or pressed button.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "controls/GoldButton.h"
#include "tests/support/XvfbServer.h"

namespace vessa {
namespace {

using XServer = test::XvfbServer;

// The shell's "command -v" ends with status 0 when the program is found; its output is thrown
// away.
bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A failed ASSERT leaves this helper, not the calling test. The pointer moves in the X server, and
// the button learns of it only once events are processed, so callers wait with Until before
// checking.
void Pointer(const std::string& action) {
  ASSERT_EQ(std::system(("xdotool " + action).c_str()), 0) << action;
}

// Processes events until the condition holds or ten seconds pass.
bool Until(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before any event is processed, so one that already holds returns at
  // once.
  while (!condition()) {
    if (timer.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class GoldButtonX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves out the test body, but TearDown still runs; resetting the empty
    // pointers does nothing then.
    if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    m_server = std::make_unique<XServer>();
    ASSERT_FALSE(m_server->Display().empty()) << "Xvfb did not start";
    // These variables must be set before QApplication is constructed, which picks its platform and
    // display from them.
    setenv("DISPLAY", m_server->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No session bus: without this libdbus tries to autolaunch one (and leaks doing so).
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vessa-test-bus", 1);
    // QApplication keeps referring to argc and argv for its whole life, hence the static storage.
    static int argc = 1;
    static char name[] = "vessa-x11-test";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
    m_window = std::make_unique<QWidget>();
    m_window->setGeometry(0, 0, 300, 200);
    // The window is the parent and owns the button, so the raw pointer must not be deleted or used
    // after m_window is reset.
    m_button = new GoldButton(m_window.get());
    m_button->setObjectName("cmdGetURL");
    m_button->setGeometry(50, 50, 100, 30);
    m_button->InitProperties();
    // InitProperties gives the button its starting size, so the geometry is set once more.
    m_button->setGeometry(50, 50, 100, 30);
    QObject::connect(m_button, &GoldButton::MouseEnter, [this] { m_log += "Enter "; });
    QObject::connect(m_button, &GoldButton::MouseExit, [this] { m_log += "Exit "; });
    QObject::connect(m_button, &GoldButton::Click, [this] { m_log += "Click "; });
    QObject::connect(m_button, &GoldButton::MouseUp,
                     [this](std::int16_t&, std::int16_t&, float&, float&) { m_log += "Up "; });
    m_window->show();
    // Until the window is exposed, pointer moves may not reach it.
    ASSERT_TRUE(Until([this] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); }));
  }
  void TearDown() override {
    // The order matters: widgets must go before the application, and the application before the
    // server it is connected to.
    m_window.reset();
    m_app.reset();
    m_server.reset();
  }

  std::string At(int x, int y) {
    const QPoint p = m_button->mapToGlobal(QPoint(x, y));
    return std::to_string(p.x()) + " " + std::to_string(p.y());
  }
  // Searches the whole log, so a name logged earlier satisfies it at once; clear m_log before
  // waiting for a repeat.
  bool Logged(const std::string& text) {
    return Until([&] { return m_log.find(text) != std::string::npos; });
  }

  std::unique_ptr<XServer> m_server;
  std::unique_ptr<QApplication> m_app;
  std::unique_ptr<QWidget> m_window;
  GoldButton* m_button = nullptr;
  std::string m_log;
};

TEST_F(GoldButtonX11, HoverCaptureBringsTheMoveOutsideTheWindow) {
  Pointer("mousemove " + At(50, 15));
  ASSERT_TRUE(Logged("Enter")) << m_log;
  EXPECT_EQ(GetCapture(), m_button);
  // The window covers 300 by 200 pixels, so X would not normally report this move to it. The
  // capture taken on entering brings it to the button, which then logs Exit and lets go.
  Pointer("mousemove 600 450");  // far outside the window
  ASSERT_TRUE(Logged("Exit")) << m_log;
  EXPECT_FALSE(m_button->Hovering());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(GoldButtonX11, PressDraggedOutAndBackClicksAndReleaseOutsideDoesNot) {
  Pointer("mousemove " + At(50, 15));
  ASSERT_TRUE(Logged("Enter"));
  Pointer("mousedown 1");
  ASSERT_TRUE(Until([this] { return m_button->Pressed() == 1; }));
  Pointer("mousemove 600 450");
  Pointer("mousemove " + At(60, 15));
  Pointer("mouseup 1");
  ASSERT_TRUE(Logged("Up")) << m_log;
  // Click must come directly before Up in the log, and leaving and returning during the press must
  // not cancel it.
  EXPECT_NE(m_log.find("Click Up"), std::string::npos) << m_log;

  // Clearing makes the next wait ask for a new Enter. The pointer already lies on the button, at
  // (60, 15), and the move to (50, 15) must still log one.
  m_log.clear();
  Pointer("mousemove " + At(50, 15));
  ASSERT_TRUE(Logged("Enter"));
  Pointer("mousedown 1");
  ASSERT_TRUE(Until([this] { return m_button->Pressed() == 1; }));
  Pointer("mousemove 600 450");
  Pointer("mouseup 1");
  // The release far outside still reaches the button through the capture and logs Up, but no
  // Click.
  ASSERT_TRUE(Logged("Up")) << m_log;
  EXPECT_EQ(m_log.find("Click"), std::string::npos) << m_log;
  EXPECT_EQ(GetCapture(), nullptr);
}

// A hot button holds the capture; disabling or hiding it must give the capture back, or
// every later click of the application goes to a widget that Qt sends no input.
TEST_F(GoldButtonX11, DisabledOrHiddenHotButtonGivesTheCaptureBack) {
  // Counts the presses that reach a second widget. It lies clear of the button, so its count can
  // rise only if the button no longer draws the mouse to itself.
  struct Counter : QWidget {
    using QWidget::QWidget;
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  };
  auto* other = new Counter(m_window.get());
  other->setGeometry(200, 120, 60, 40);
  other->show();
  const std::string otherAt = [&] {
    const QPoint p = other->mapToGlobal(QPoint(30, 20));
    return std::to_string(p.x()) + " " + std::to_string(p.y());
  }();
  const std::function<void()> takeAway[] = {[this] { m_button->SetEnabled(false); },
                                            [this] { m_button->hide(); }};
  for (const auto& action : takeAway) {
    // Undoes the previous round, which left the button disabled.
    m_button->SetEnabled(true);
    m_button->show();
    Pointer("mousemove " + At(50, 15));
    // Waits for the capture itself, because the log still holds an Enter from the round before.
    ASSERT_TRUE(Until([this] { return GetCapture() == m_button; })) << m_log;
    action();
    // Checked without processing events in between: the capture must be given back within the
    // call.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(m_button->Hovering());
    const int before = other->presses;
    Pointer("mousemove " + otherAt);
    Pointer("click 1");
    EXPECT_TRUE(Until([&] { return other->presses > before; })) << "the click was lost";
  }
}

}  // namespace
}  // namespace vessa
