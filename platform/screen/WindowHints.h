// What the window manager is told about a window beyond what Qt tells it.
#pragma once

class QWidget;

namespace vessa {

/// Tells the window manager that the window has a fixed size: no resize function and no
/// resize handles (Qt's hints on X11 offer them whenever a window has a title). Call once
/// the native window exists; nothing happens on other platforms.
void OfferNoResize(QWidget* window);

}  // namespace vessa
