// Helpers of the GoldButton tests: a button with its painting operations reachable, loading
// from the text form, synthetic mouse input, a five-slice skin with a colour per element.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "controls/GoldButton.h"
#include "tests/forms/GdiTestApp.h"

namespace vessa::test {

/// GoldButton with the painting operations and picture holders open to the tests.
class ProbeButton : public GoldButton {
 public:
  using GoldButton::ApplyMask;
  using GoldButton::DrawButton;
  using GoldButton::GoldButton;
  using GoldButton::pBtnPic;
  using GoldButton::pBtnPicDis;
  using GoldButton::pBtnPicDn;
  using GoldButton::pBtnPicHov;
  using GoldButton::pSkinPic;
  using GoldButton::Redraw;
  using GoldButton::TranslateColor;
};

inline PropertyBag Bag(const std::string& text) {
  auto parsed = PropertyBag::FromText(text);
  if (auto* error = std::get_if<ParseError>(&parsed)) ADD_FAILURE() << error->ToString();
  return std::get_if<PropertyBag>(&parsed) ? std::get<PropertyBag>(parsed) : PropertyBag();
}

/// A button of w by h pixels named "GoldButton1", loaded from entries in the text form.
inline std::unique_ptr<ProbeButton> LoadButton(int w, int h, const std::string& entries = "") {
  TestApp();
  auto button = std::make_unique<ProbeButton>();
  button->setObjectName("GoldButton1");
  button->resize(w, h);
  button->ReadProperties(Bag(entries));
  return button;
}

inline COLORREF Pixel(ProbeButton& b, int x, int y) {
  return GetPixel(b.hDC(), x, y);
}

inline PicturePtr SolidPicture(int w, int h, COLORREF color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Q(color));
  return StdPicture::FromImage(image);
}

/// Elements of a skin slice, each painted in its own colour.
enum SkinElement {
  kFaceTile,
  kTopEdge,
  kBottomEdge,
  kLeftEdge,
  kRightEdge,
  kCornerTL,
  kCornerTR,
  kCornerBL,
  kCornerBR
};

inline COLORREF SkinColor(int slice, int element) {
  return RGB(20 + 40 * slice, 10 + 30 * element, 100);
}

/// Five slices of 82 by 23 pixels laid out as the skin format says.
inline PicturePtr TestSkin() {
  QImage skin(82, 115, QImage::Format_RGB32);
  for (int n = 0; n < 5; ++n) {
    const int s = 23 * n;
    auto fill = [&](int x, int y, int w, int h, int element) {
      for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) skin.setPixelColor(xx, s + yy, Q(SkinColor(n, element)));
    };
    fill(0, 0, 82, 23, kFaceTile);
    fill(2, 0, 78, 2, kTopEdge);
    fill(2, 21, 78, 2, kBottomEdge);
    fill(0, 2, 2, 19, kLeftEdge);
    fill(80, 2, 2, 19, kRightEdge);
    fill(0, 0, 2, 2, kCornerTL);
    fill(80, 0, 2, 2, kCornerTR);
    fill(0, 21, 2, 2, kCornerBL);
    fill(80, 21, 2, 2, kCornerBR);
  }
  return StdPicture::FromImage(skin);
}

// Synthetic mouse input through the application, as the window system would deliver it.
inline void Mouse(QWidget& w, QEvent::Type type, float x, float y, Qt::MouseButton button,
                  Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}
inline void MoveTo(QWidget& w, float x, float y, Qt::MouseButtons held = Qt::NoButton) {
  Mouse(w, QEvent::MouseMove, x, y, Qt::NoButton, held);
}
inline void Press(QWidget& w, float x, float y, Qt::MouseButton button = Qt::LeftButton,
                  Qt::MouseButtons held = Qt::LeftButton) {
  Mouse(w, QEvent::MouseButtonPress, x, y, button, held);
}
inline void Release(QWidget& w, float x, float y, Qt::MouseButton button = Qt::LeftButton,
                    Qt::MouseButtons held = Qt::NoButton) {
  Mouse(w, QEvent::MouseButtonRelease, x, y, button, held);
}
inline void FocusOut(QWidget& w) {
  QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(&w, &event);
}

/// Records the caption drawing calls of a button.
struct TextRecorder {
  std::vector<TextOp> ops;
  explicit TextRecorder(ProbeButton& b) {
    b.hDC()->SetTextObserver([this](const TextOp& op) { ops.push_back(op); });
  }
};

}  // namespace vessa::test
