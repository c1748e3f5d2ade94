// Mouse capture over QWidget::grabMouse.
#include "forms/MouseCapture.h"

#include <QWidget>

namespace vessa {

// Passes each request on to Qt's single application-wide mouse grabber and stores nothing itself,
// so a grab made directly through Qt counts too.
HWND SetCapture(HWND window) {
  HWND previous = QWidget::mouseGrabber();
  if (window && previous != window) window->grabMouse();
  return previous;
}

HWND GetCapture() {
  return QWidget::mouseGrabber();
}

bool ReleaseCapture() {
  HWND holder = QWidget::mouseGrabber();
  if (!holder) return false;
  holder->releaseMouse();
  return true;
}

}  // namespace vessa
