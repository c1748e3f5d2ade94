// The user-control host: a Qt widget that gives a control its drawing surface, extender
// name, ambient values, property notices and the host's notifications (mouse, resize,
// focus, drag and drop), and holds the mouse capture while a button pressed on it is held.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/Gdi.h"
#include "forms/MouseCapture.h"
#include "forms/Picture.h"
#include "forms/PropertyBag.h"

class QMimeData;

namespace vessa {

/// Mouse button mask bits and shift mask bits of the host's mouse notifications.
enum : std::int16_t { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum : std::int16_t { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };
/// Drop effects and drag-over states.
enum : std::int32_t { vbDropEffectNone = 0, vbDropEffectCopy = 1, vbDropEffectMove = 2 };
enum : std::int16_t { vbEnter = 0, vbLeave = 1, vbOver = 2 };

/// The data object of a drag and drop: the dragged data as Qt carries it.
class DataObject {
 public:
  explicit DataObject(const QMimeData* data) : m_data(data) {}
  const QMimeData* MimeData() const { return m_data; }

 private:
  const QMimeData* m_data;
};

class UserControl : public QWidget {
  Q_OBJECT

 public:
  explicit UserControl(QWidget* parent = nullptr);

  /// The host's settings notifications: a new instance, a load from the container's stored
  /// definition, a save into it.
  virtual void InitProperties() {}
  virtual void ReadProperties(const PropertyBag& bag) { (void)bag; }
  virtual void WriteProperties(PropertyBag& bag) const { (void)bag; }

  /// Ambient values of the container. The font defaults to the parent widget's font, user
  /// mode (false in a designer) to true.
  FontPtr AmbientFont() const;
  bool AmbientUserMode() const { return m_userMode; }
  void SetAmbientFont(FontPtr font) { m_ambientFont = std::move(font); }
  void SetAmbientUserMode(bool userMode) { m_userMode = userMode; }

  /// The extender's "Name": the instance's name in its container (the object name).
  std::u16string ExtenderName() const;

  /// The persistent off-screen image of the surface and its device context.
  /// The surface follows the control's size, also before a hidden control gets its resize.
  HDC hDC();
  const QImage& SurfaceImage() const { return m_surface.Image(); }
  int ScaleWidth() const { return width(); }
  int ScaleHeight() const { return height(); }
  HWND hWnd() { return this; }
  /// How many refreshes have shown the surface.
  int RefreshCount() const { return m_refreshCount; }

  /// Sets the control's size in twentieths of a point.
  void SetExtentTwips(int width, int height);

 signals:
  /// The control told the host that a property changed.
  void PropertyChangedNotice(const QString& name);

 protected:
  /// Notice to the host that a property changed, by the property's name.
  void PropertyChanged(std::u16string_view name);
  /// Shows the off-screen image on the screen.
  void Refresh();
  void SetSurfaceFont(const FontPtr& font);

  /// The host's notifications; X and Y are pixels from the top-left corner.
  virtual void UserControl_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
  virtual void UserControl_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);
  virtual void UserControl_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y);
  virtual void UserControl_Resize() {}
  virtual void UserControl_ExitFocus() {}
  /// The host took the mouse capture back because the control was disabled or hidden:
  /// Qt sends a disabled or hidden widget no input, so a capture kept there would swallow
  /// every click of the application.
  virtual void UserControl_CaptureLost() {}
  virtual void UserControl_OLECompleteDrag(std::int32_t& Effect);
  virtual void UserControl_OLEDragOver(DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                                       std::int16_t& Shift, float& X, float& Y, std::int16_t& State);
  virtual void UserControl_OLEDragDrop(DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                                       std::int16_t& Shift, float& X, float& Y);
  virtual void UserControl_OLEGiveFeedback(std::int32_t& Effect, bool& DefaultCursors);
  virtual void UserControl_OLESetData(DataObject& Data, std::int16_t& DataFormat);
  virtual void UserControl_OLEStartDrag(DataObject& Data, std::int32_t& AllowedEffects);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void DropCapture();
  void DragOver(QDragMoveEvent* event, std::int16_t state);

  DeviceContext m_surface;
  FontPtr m_ambientFont;
  bool m_userMode = true;
  int m_refreshCount = 0;
};

}  // namespace vessa
