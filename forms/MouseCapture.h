// Mouse capture for a window, over Qt's mouse grab: while a window holds the capture, the
// moves and releases of the mouse reach it wherever the pointer is.
#pragma once

class QWidget;

namespace vessa {

using HWND = QWidget*;

/// Gives the capture to the window; returns the window that held it before (or null).
HWND SetCapture(HWND window);
/// The window holding the capture, or null.
HWND GetCapture();
/// Ends the capture of whichever window holds it; false when none did.
bool ReleaseCapture();

}  // namespace vessa
