// The user-control host over QWidget.
#include "forms/UserControl.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace vessa {

namespace {

// Turns Qt widget events into the control's overridable notifications and shows what the control
// drew on an off-screen surface. The helpers here translate Qt's buttons, modifiers and drop
// actions into the host's integer bits. A press takes the mouse capture; the last release,
// disabling or hiding gives it up. Drawing is indirect: hDC fits the surface to the widget's size
// and pixel ratio, Refresh schedules a paint, and paintEvent copies the surface to the screen.
std::int16_t ButtonBit(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return vbLeftButton;
    case Qt::RightButton: return vbRightButton;
    case Qt::MiddleButton: return vbMiddleButton;
    default: return 0;
  }
}

// Combines the bits of the buttons held: left and middle together give 1 | 4 = 5.
std::int16_t ButtonMask(Qt::MouseButtons buttons) {
  std::int16_t mask = 0;
  if (buttons & Qt::LeftButton) mask |= vbLeftButton;
  if (buttons & Qt::RightButton) mask |= vbRightButton;
  if (buttons & Qt::MiddleButton) mask |= vbMiddleButton;
  return mask;
}

std::int16_t ShiftMask(Qt::KeyboardModifiers modifiers) {
  std::int16_t mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= vbShiftMask;
  if (modifiers & Qt::ControlModifier) mask |= vbCtrlMask;
  if (modifiers & Qt::AltModifier) mask |= vbAltMask;
  return mask;
}

std::int32_t EffectOf(Qt::DropAction action) {
  if (action == Qt::CopyAction) return vbDropEffectCopy;
  if (action == Qt::MoveAction) return vbDropEffectMove;
  // Other proposals, such as a link, start as no effect, so a handler must set one itself to take
  // the drag.
  return vbDropEffectNone;
}

// Copy wins when both bits are set: an effect of 3 gives CopyAction.
Qt::DropAction ActionOf(std::int32_t effect) {
  if (effect & vbDropEffectCopy) return Qt::CopyAction;
  if (effect & vbDropEffectMove) return Qt::MoveAction;
  return Qt::IgnoreAction;
}

}  // namespace

UserControl::UserControl(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);  // moves without a button held reach the control
  setFocusPolicy(Qt::ClickFocus);
  // Qt skips erasing the background, which paintEvent covers with the surface.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

FontPtr UserControl::AmbientFont() const {
  if (m_ambientFont) return m_ambientFont;
  // This fallback builds a new object on each call, so compare such fonts with SameAs and not by
  // pointer.
  return StdFont::FromQFont(parentWidget() ? parentWidget()->font() : font());
}

std::u16string UserControl::ExtenderName() const {
  return objectName().toStdU16String();
}

void UserControl::SetExtentTwips(int width, int height) {
  // At 96 dots per inch a pixel is 1440 / 96 = 15 twips, so a width of 1500 becomes 100 pixels.
  const double perPixelX = 1440.0 / logicalDpiX(), perPixelY = 1440.0 / logicalDpiY();
  resize(CInt(width / perPixelX), CInt(height / perPixelY));
}

void UserControl::PropertyChanged(std::u16string_view name) {
  emit PropertyChangedNotice(QString::fromStdU16String(std::u16string(name)));
}

void UserControl::Refresh() {
  ++m_refreshCount;
  // update() only schedules a paint, and Qt may merge several into one; the counter still rises
  // with each call.
  update();
}

void UserControl::SetSurfaceFont(const FontPtr& font) {
  // A null font leaves the surface's current one in place.
  if (font) m_surface.SetFont(font->ToQFont());
}

void UserControl::UserControl_MouseDown(std::int16_t, std::int16_t, float, float) {}
void UserControl::UserControl_MouseMove(std::int16_t, std::int16_t, float, float) {}
void UserControl::UserControl_MouseUp(std::int16_t, std::int16_t, float, float) {}
void UserControl::UserControl_OLECompleteDrag(std::int32_t&) {}
void UserControl::UserControl_OLEDragOver(DataObject&, std::int32_t&, std::int16_t&, std::int16_t&, float&,
                                          float&, std::int16_t&) {}
void UserControl::UserControl_OLEDragDrop(DataObject&, std::int32_t&, std::int16_t&, std::int16_t&, float&,
                                          float&) {}
void UserControl::UserControl_OLEGiveFeedback(std::int32_t&, bool&) {}
void UserControl::UserControl_OLESetData(DataObject&, std::int16_t&) {}
void UserControl::UserControl_OLEStartDrag(DataObject&, std::int32_t&) {}

// Capture is taken before the handler runs, so a handler that releases it or moves it elsewhere
// has the last word.
void UserControl::mousePressEvent(QMouseEvent* event) {
  // The host holds the capture for the control while a button pressed on it is held.
  if (GetCapture() != this) SetCapture(this);
  UserControl_MouseDown(ButtonBit(event->button()), ShiftMask(event->modifiers()),
                        static_cast<float>(event->position().x()), static_cast<float>(event->position().y()));
}

void UserControl::mouseMoveEvent(QMouseEvent* event) {
  // A move reports all the buttons held, while a press or release reports just the one that
  // changed.
  UserControl_MouseMove(ButtonMask(event->buttons()), ShiftMask(event->modifiers()),
                        static_cast<float>(event->position().x()), static_cast<float>(event->position().y()));
}

// On a release, buttons() no longer includes the button let go: with left and right held,
// releasing left keeps the capture. The holder check leaves another window's capture alone.
void UserControl::mouseReleaseEvent(QMouseEvent* event) {
  // The capture ends with the last button, before the control hears of the release, so
  // a box that a handler opens gets the mouse.
  if (event->buttons() == Qt::NoButton && GetCapture() == this) ReleaseCapture();
  UserControl_MouseUp(ButtonBit(event->button()), ShiftMask(event->modifiers()),
                      static_cast<float>(event->position().x()), static_cast<float>(event->position().y()));
}

HDC UserControl::hDC() {
  const double scale = devicePixelRatioF();
  // The surface is resized only on a mismatch, so repeated calls at the same size and ratio skip
  // that work.
  if (m_surface.Width() != width() || m_surface.Height() != height() || m_surface.Scale() != scale)
    m_surface.Resize(width(), height(), scale);
  return &m_surface;
}

void UserControl::resizeEvent(QResizeEvent*) {
  // The surface must have the new size before the handler draws on it.
  hDC();
  UserControl_Resize();
}

void UserControl::focusOutEvent(QFocusEvent* event) {
  // A window losing activation is not the focus leaving the control.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    UserControl_ExitFocus();
  QWidget::focusOutEvent(event);
}

void UserControl::DropCapture() {
  // This guard spares another widget's grab and prevents a second notice when a disabled control
  // is then hidden.
  if (QWidget::mouseGrabber() != this) return;
  // Released before the notice, so the handler already finds the capture gone.
  releaseMouse();
  UserControl_CaptureLost();
}

void UserControl::changeEvent(QEvent* event) {
  // The same event type also arrives on enabling, hence the isEnabled() test.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) DropCapture();
  QWidget::changeEvent(event);
}

void UserControl::hideEvent(QHideEvent* event) {
  DropCapture();
  QWidget::hideEvent(event);
}

void UserControl::paintEvent(QPaintEvent*) {
  // On a screen of another pixel ratio the control paints itself anew at that ratio.
  if (m_surface.Scale() != devicePixelRatioF()) {
    // A new pixel ratio need not come with a resize event, so the steps of resizeEvent are
    // repeated here before the image is copied.
    hDC();
    UserControl_Resize();
  }
  QPainter painter(this);
  painter.drawImage(0, 0, m_surface.Image());
}

void UserControl::dragEnterEvent(QDragEnterEvent* event) {
  DragOver(event, vbEnter);
}

void UserControl::dragMoveEvent(QDragMoveEvent* event) {
  DragOver(event, vbOver);
}

void UserControl::DragOver(QDragMoveEvent* event, std::int16_t state) {
  // The wrapper only borrows the event's data, so a handler must not keep the pointer past the
  // call.
  DataObject data(event->mimeData());
  std::int32_t effect = EffectOf(event->proposedAction());
  std::int16_t button = ButtonMask(event->buttons()), shift = ShiftMask(event->modifiers());
  float x = static_cast<float>(event->position().x()), y = static_cast<float>(event->position().y());
  // Every argument goes by reference, but only the effect is read back, and it decides whether the
  // drag is accepted.
  UserControl_OLEDragOver(data, effect, button, shift, x, y, state);
  if (effect == vbDropEffectNone) {
    event->ignore();
  } else {
    event->setDropAction(ActionOf(effect));
    event->accept();
  }
}

void UserControl::dragLeaveEvent(QDragLeaveEvent*) {
  // Qt's leave event carries no data, so handlers get a null MimeData() with vbLeave. The effect
  // they set is not used.
  DataObject data(nullptr);
  std::int32_t effect = vbDropEffectNone;
  std::int16_t button = 0, shift = 0, state = vbLeave;
  float x = 0, y = 0;
  UserControl_OLEDragOver(data, effect, button, shift, x, y, state);
}

void UserControl::dropEvent(QDropEvent* event) {
  DataObject data(event->mimeData());
  std::int32_t effect = EffectOf(event->proposedAction());
  std::int16_t button = ButtonMask(event->buttons()), shift = ShiftMask(event->modifiers());
  float x = static_cast<float>(event->position().x()), y = static_cast<float>(event->position().y());
  UserControl_OLEDragDrop(data, effect, button, shift, x, y);
  // The drop is accepted whatever the handler chose; an effect of none reaches the drag's source
  // as IgnoreAction.
  event->setDropAction(ActionOf(effect));
  event->accept();
}

}  // namespace vessa
