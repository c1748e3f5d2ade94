// GoldButton mouse interaction with synthetic input: event orders, the press and hover
// tests at the edges, cancelling, the capture, disabled buttons and the drag forwards.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "tests/controls/ButtonTestSupport.h"

namespace vessa {
namespace {

using namespace vessa::test;

// Sends a shown button synthetic mouse, focus and drop events, then checks the signals it raised,
// its Pressed and Hovering state and the pixels it painted. Delivery is synchronous, so each
// result can be checked right after its event. EventLog turns signals into words, and Take hands
// them over and empties the log, so one test can check in stages; EdgeOf reads the look from two
// border pixels. A log records only what follows its construction, so it is made before the first
// input.
constexpr int W = 60, H = 20;

/// The events a button raised, in order.
class EventLog {
 public:
  explicit EventLog(GoldButton& b) : m_button(b) {
    // The number is the Button argument as this slot finds it: 1 for left and 2 for right on a
    // press or release, but the sum of the held buttons on a move, so 3 means both.
    auto args = [this](const char* name) {
      return [this, name](std::int16_t& Button, std::int16_t&, float&, float&) {
        Add(std::string(name) + "(" + std::to_string(Button) + ")");
      };
    };
    // Pressed() is read while the signal is being raised, so a plain "Click" in an expected log
    // also proves that the press ends only after the click handlers have run.
    QObject::connect(&b, &GoldButton::Click, &m_context,
                     [this] { Add(m_button.Pressed() == 1 ? "Click" : "Click(not pressed)"); });
    QObject::connect(&b, &GoldButton::MouseEnter, &m_context, [this] { Add("Enter"); });
    QObject::connect(&b, &GoldButton::MouseExit, &m_context, [this] { Add("Exit"); });
    QObject::connect(&b, &GoldButton::MouseDown, &m_context, args("Down"));
    QObject::connect(&b, &GoldButton::MouseMove, &m_context, args("Move"));
    QObject::connect(&b, &GoldButton::MouseUp, &m_context, args("Up"));
  }
  std::string Take() {
    std::string all;
    for (const auto& e : m_events) all += (all.empty() ? "" : " ") + e;
    m_events.clear();
    return all;
  }

 private:
  void Add(std::string e) { m_events.push_back(std::move(e)); }
  GoldButton& m_button;
  QObject m_context;
  std::vector<std::string> m_events;
};

// The default entry gives the hover look the kLight3D top edge that EdgeOf searches for. Entries
// passed by a caller replace it.
std::unique_ptr<ProbeButton> Shown(const std::string& entries = "onhover = 5") {
  auto b = LoadButton(W, H, entries);
  b->show();
  return b;
}

// The look on the screen, told by the top border pixel.
enum class Edge { Up, Hover, Pressed };
// Row 0 alone tells pressed and hover apart; what remains must have kLight in row 1 to count as
// up. A look that fits none reports a failure but still returns Up, so the test goes on.
Edge EdgeOf(ProbeButton& b) {
  const COLORREF top = Pixel(b, 10, 0), inner = Pixel(b, 10, 1);
  if (top == kShadow) return Edge::Pressed;
  if (top == kLight3D) return Edge::Hover;
  EXPECT_EQ(inner, kLight) << "not the thin raised up look";
  return Edge::Up;
}

TEST(GoldButtonInteraction, PressAndReleaseInsideRaiseDownMovesClickUp) {
  auto b = Shown();
  EventLog log(*b);
  Press(*b, 30, 10);
  EXPECT_EQ(b->Pressed(), 1);
  EXPECT_EQ(EdgeOf(*b), Edge::Pressed);
  MoveTo(*b, 31, 11, Qt::LeftButton);
  Release(*b, 31, 11);
  EXPECT_EQ(log.Take(), "Down(1) Move(1) Click Up(1)");
  EXPECT_EQ(b->Pressed(), 0);
  EXPECT_FALSE(b->Hovering());
  // Redraw paints from the current state, so an equal image shows that the release had already
  // painted the same look.
  const QImage shown = b->SurfaceImage();
  b->Redraw();
  EXPECT_EQ(b->SurfaceImage(), shown);  // the up look, although the pointer is still over it
  // The next move over it starts hovering anew.
  MoveTo(*b, 31, 11);
  EXPECT_EQ(log.Take(), "Enter Move(0)");
}

TEST(GoldButtonInteraction, DragOutAndBackStillClicksButReleaseOutsideDoesNot) {
  auto b = Shown();
  EventLog log(*b);
  Press(*b, 30, 10);
  MoveTo(*b, 80, 10, Qt::LeftButton);
  EXPECT_EQ(EdgeOf(*b), Edge::Hover);  // held away
  EXPECT_EQ(b->Pressed(), 1);
  MoveTo(*b, 30, 10, Qt::LeftButton);
  EXPECT_EQ(EdgeOf(*b), Edge::Pressed);
  Release(*b, 30, 10);
  EXPECT_EQ(log.Take(), "Down(1) Move(1) Move(1) Click Up(1)");

  Press(*b, 30, 10);
  // y = 40 lies below H = 20, so the release there ends the press without a Click.
  MoveTo(*b, 30, 40, Qt::LeftButton);
  Release(*b, 30, 40);
  EXPECT_EQ(log.Take(), "Down(1) Move(1) Up(1)");  // no MouseExit either
  EXPECT_EQ(EdgeOf(*b), Edge::Up);
  EXPECT_FALSE(b->Hovering());
}

TEST(GoldButtonInteraction, EdgesAreOutsideForThePressButInsideForTheHover) {
  // The press test excludes the border coordinates and the hover test includes them. At (60, 10) a
  // free move raises Enter, yet a held move shows the look of a press dragged away, and a release
  // there gives no Click.
  const std::pair<float, float> edges[] = {{0, 10}, {30, 0}, {W, 10}, {30, H}};
  for (auto [x, y] : edges) {
    SCOPED_TRACE(::testing::Message() << x << "," << y);
    auto b = Shown();
    EventLog log(*b);
    MoveTo(*b, x, y);
    EXPECT_TRUE(b->Hovering());
    EXPECT_EQ(EdgeOf(*b), Edge::Hover);
    Press(*b, 30, 10);
    MoveTo(*b, x, y, Qt::LeftButton);
    EXPECT_EQ(EdgeOf(*b), Edge::Hover);  // outside by the press test
    Release(*b, x, y);
    EXPECT_EQ(log.Take(), "Enter Move(0) Down(1) Move(1) Up(1)");
  }
  auto b = Shown();
  EventLog log(*b);
  MoveTo(*b, W, H);
  // Positions are compared with their fraction: 60.5 is past W = 60 and exits, where a value cut
  // to 60 would still hover.
  MoveTo(*b, W + 0.5f, H);
  EXPECT_EQ(log.Take(), "Enter Move(0) Exit Move(0)");
}

TEST(GoldButtonInteraction, RightButtonOrFocusLossCancelsALeftPress) {
  {
    auto b = Shown();
    EventLog log(*b);
    Press(*b, 30, 10);
    Press(*b, 30, 10, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(b->Pressed(), 1);  // a press of another button only raises MouseDown
    // Releasing the right button ends the left press, so the left release that follows raises
    // Up(1) without a Click.
    Release(*b, 30, 10, Qt::RightButton, Qt::LeftButton);
    EXPECT_EQ(b->Pressed(), 0);
    Release(*b, 30, 10);
    EXPECT_EQ(log.Take(), "Down(1) Down(2) Up(2) Up(1)");
  }
  {
    auto b = Shown();
    EventLog log(*b);
    Press(*b, 30, 10);
    FocusOut(*b);
    EXPECT_EQ(b->Pressed(), 0);
    EXPECT_EQ(EdgeOf(*b), Edge::Up);
    MoveTo(*b, 31, 10, Qt::LeftButton);  // left held while not pressed: nothing but the event
    EXPECT_EQ(EdgeOf(*b), Edge::Up);
    Release(*b, 31, 10);
    EXPECT_EQ(log.Take(), "Down(1) Move(1) Up(1)");
  }
}

TEST(GoldButtonInteraction, MouseDownHandlerThatClearsButtonKeepsThePressFromBeingTaken) {
  auto b = Shown();
  QObject context;
  QObject::connect(b.get(), &GoldButton::MouseDown, &context,
                   [](std::int16_t& Button, std::int16_t&, float&, float&) { Button = 0; });
  // Slots run in the order they were connected, so this log, connected second, records the 0
  // written by the handler above.
  EventLog log(*b);
  Press(*b, 30, 10);
  EXPECT_EQ(b->Pressed(), 0);
  EXPECT_EQ(EdgeOf(*b), Edge::Up);
  Release(*b, 30, 10);
  EXPECT_EQ(log.Take(), "Down(0) Up(1)");
}

TEST(GoldButtonInteraction, SecondButtonDuringAPressFollowsTheHoverRows) {
  auto b = Shown();
  EventLog log(*b);
  Press(*b, 30, 10);
  // Only a move with left alone held follows the press. With both held the button enters hovering
  // and paints that look while Pressed stays 1, which is why the left release still clicks.
  MoveTo(*b, 30, 10, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(b->Pressed(), 1);
  EXPECT_TRUE(b->Hovering());
  EXPECT_EQ(EdgeOf(*b), Edge::Hover);
  Release(*b, 30, 10, Qt::LeftButton, Qt::RightButton);
  EXPECT_EQ(log.Take(), "Down(1) Enter Move(3) Click Up(1)");
}

TEST(GoldButtonInteraction, HoverTakesTheCaptureAndTheExitReleasesIt) {
  auto b = Shown();
  EventLog log(*b);
  MoveTo(*b, 30, 10);
  EXPECT_EQ(GetCapture(), b.get());
  MoveTo(*b, 31, 10);
  MoveTo(*b, -1, 10);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(b->Hovering());
  EXPECT_EQ(EdgeOf(*b), Edge::Up);
  // Outside with the right button held: MouseExit again, although not hovering.
  MoveTo(*b, -1, 10, Qt::RightButton);
  EXPECT_EQ(log.Take(), "Enter Move(0) Move(0) Exit Move(0) Exit Move(2)");

  // Focus leaving while hot paints the up look but keeps the capture.
  MoveTo(*b, 30, 10);
  FocusOut(*b);
  EXPECT_EQ(EdgeOf(*b), Edge::Up);
  EXPECT_FALSE(b->Hovering());
  EXPECT_EQ(GetCapture(), b.get());
  // Hovering is already false here, yet a move outside still raises Exit and gives up the capture.
  MoveTo(*b, 30, 30);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(log.Take(), "Enter Move(0) Exit Move(0)");
}

TEST(GoldButtonInteraction, PressHoldsTheCaptureAndAMoveTakesItBack) {
  auto b = Shown();
  QWidget other;
  other.show();
  Press(*b, 30, 10);
  EXPECT_EQ(GetCapture(), b.get());
  other.grabMouse();
  // Fatal, because without a real loss of the capture the check after the move would prove
  // nothing.
  ASSERT_EQ(GetCapture(), &other);
  MoveTo(*b, 30, 10, Qt::LeftButton);
  EXPECT_EQ(GetCapture(), b.get());
  Release(*b, 30, 10);
  EXPECT_EQ(GetCapture(), nullptr);  // the host's capture ends with the button
}

TEST(GoldButtonInteraction, DisabledButtonGetsNoInputAndAClickHandlerCanDisableIt) {
  auto off = Shown("enabled = False");
  {
    EventLog log(*off);
    MoveTo(*off, 30, 10);
    Press(*off, 30, 10);
    Release(*off, 30, 10);
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(off->Pressed(), 0);
  }
  auto b = Shown();
  QObject context;
  QObject::connect(b.get(), &GoldButton::Click, &context, [&] { b->LetProperty(u"enabled", false); });
  TextRecorder text(*b);
  Press(*b, 30, 10);
  Release(*b, 30, 10);
  EXPECT_FALSE(b->isEnabled());
  // The disabled caption is drawn twice, kLight first and kShadow over it. The size check is fatal
  // because the index size() - 2 below needs two entries.
  ASSERT_GE(text.ops.size(), 2u);
  EXPECT_EQ(text.ops.back().color, kShadow);  // the last paint is the disabled emboss
  EXPECT_EQ(text.ops[text.ops.size() - 2].color, kLight);
}

TEST(GoldButtonInteraction, ResizeRepaintsTheUpLookAtTheNewSize) {
  auto b = Shown();
  MoveTo(*b, 30, 10);
  b->resize(80, 30);
  EXPECT_EQ(b->SurfaceImage().size(), QSize(80, 30));
  // x = 78 did not exist on the old surface, 60 pixels wide, so its colour can only come from a
  // paint after the resize.
  EXPECT_EQ(Pixel(*b, 78, 15), kShadow);  // thin raised edge, right side
  EXPECT_EQ(Pixel(*b, 10, 1), kLight);
  EXPECT_TRUE(b->Hovering());  // fields unchanged
}

TEST(GoldButtonInteraction, DropNotificationsAreForwardedWithTheirArguments) {
  auto b = Shown();
  b->setAcceptDrops(true);
  QObject context;
  std::vector<std::string> seen;
  QObject::connect(b.get(), &GoldButton::OLEDragOver, &context,
                   [&](DataObject& data, std::int32_t& effect, std::int16_t&, std::int16_t&, float& x, float&,
                       std::int16_t& state) {
                     // The effect is recorded before it is overwritten, so the log shows what the
                     // button passed in: state 0, effect 1 for copy, x = 5.
                     seen.push_back("Over " + std::to_string(state) + " " + std::to_string(effect) + " " +
                                    std::to_string(static_cast<int>(x)) + " " +
                                    data.MimeData()->text().toStdString());
                     effect = vbDropEffectMove;
                   });
  QObject::connect(
      b.get(), &GoldButton::OLEDragDrop, &context,
      [&](DataObject& data, std::int32_t& effect, std::int16_t&, std::int16_t&, float&, float&) {
        seen.push_back("Drop " + std::to_string(effect) + " " + data.MimeData()->text().toStdString());
      });
  QMimeData mime;
  mime.setText("pick");
  QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::MoveAction);  // the handler's Effect comes back
  // This event offers copy alone, and its handler sees effect 1: the move chosen during the drag
  // is not carried over into the drop.
  QDropEvent drop(QPointF(5, 6), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.get(), &drop);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "Over 0 1 5 pick");
  EXPECT_EQ(seen[1], "Drop 1 pick");
}

}  // namespace
}  // namespace vessa
