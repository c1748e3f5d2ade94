// OfferNoResize over Xlib: the Motif hints of the window.
#include "platform/screen/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>

// Xlib comes last: its macros (None, Bool, Status, ...) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vessa {

void OfferNoResize(QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display() || !window->windowHandle()) return;
  // The Motif hints: flags (functions, decorations), functions, decorations, input mode, status.
  constexpr unsigned long kFunctions = 1, kDecorations = 2;
  constexpr unsigned long kMove = 4, kMinimize = 8, kClose = 32;
  constexpr unsigned long kBorder = 2, kTitle = 8, kMenu = 16, kMinimizeButton = 32;
  unsigned long hints[5] = {kFunctions | kDecorations, kMove | kMinimize | kClose,
                            kBorder | kTitle | kMenu | kMinimizeButton, 0, 0};
  Display* display = x11->display();
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, static_cast<::Window>(window->winId()), motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(display);
}

}  // namespace vessa
