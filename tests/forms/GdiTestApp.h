// The Qt application of the drawing tests: offscreen, with a pinned palette and font.
#pragma once

#include <QApplication>
#include <QPalette>
#include <cstdlib>

#include "forms/Gdi.h"

namespace vessa::test {

/// The pinned system colours.
constexpr COLORREF kFace = RGB(192, 192, 192);     // button face
constexpr COLORREF kLight = RGB(255, 255, 255);    // button highlight
constexpr COLORREF kLight3D = RGB(223, 223, 223);  // 3D light
constexpr COLORREF kShadow = RGB(128, 128, 128);   // button shadow
constexpr COLORREF kDark = RGB(64, 64, 64);        // 3D dark shadow
constexpr COLORREF kText = RGB(16, 32, 48);        // button text

inline QColor Q(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

inline QApplication& TestApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "vessa-test";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    QPalette palette;
    palette.setColor(QPalette::Button, Q(kFace));
    palette.setColor(QPalette::Light, Q(kLight));
    palette.setColor(QPalette::Midlight, Q(kLight3D));
    palette.setColor(QPalette::Dark, Q(kShadow));
    palette.setColor(QPalette::Shadow, Q(kDark));
    palette.setColor(QPalette::ButtonText, Q(kText));
    QApplication::setPalette(palette);
    QApplication::setFont(QFont("DejaVu Sans", 9));
    return a;
  }();
  return *app;
}

}  // namespace vessa::test
