// GoldButton: the owner-drawn, skinnable push button every button of the main window is
// made of: its properties and persisted settings, mouse interaction and events, painting.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/Gdi.h"
#include "forms/Picture.h"
#include "forms/PropertyBag.h"
#include "forms/UserControl.h"

namespace vessa {

/// Values of GoldButton::Style.
enum ButtonStyle : std::int32_t {
  bsNormal = 0,  ///< standard button: face fill and DrawEdge edges
  bsSkin = 1,    ///< face and frame from SkinPicture (plain while no skin is set)
};

/// The skinnable button.
///
/// A container creates an instance with itself as parent, names it (the name is the
/// default caption), then gives it its settings exactly once, either from its stored
/// definition or as a new instance, and connects the events it wants:
///
///     auto* button = new GoldButton(this);
///     button->setObjectName("cmdGetURL");
///     button->setGeometry(x, y, w, h);           // pixels; or SetExtentTwips
///     PropertyBag bag = ...;                     // e.g. PropertyBag::FromText(section text)
///     button->ReadProperties(bag);               // or InitProperties() for a new one
///     connect(button, &GoldButton::Click, this, [this] { ... });
///     button->LetProperty(u"Enabled", false);    // by name, or SetEnabled(false)
///
/// Keys of the stored entries match without regard to case ("skindisabledtext",
/// "onhover"). WriteProperties(bag) saves the instance, omitting values equal to their
/// defaults. Events carry their arguments by reference (connect directly): a MouseDown
/// handler that sets Button to 0 keeps the press from being taken. A disabled button gets
/// no mouse input and raises no mouse events.
class GoldButton : public UserControl {
  Q_OBJECT

 public:
  explicit GoldButton(QWidget* parent = nullptr);

  // Properties, in the order of the control's interface. The writers store, notify the
  // host (PropertyChangedNotice) and repaint or re-derive the state pictures as needed.
  const std::u16string& Caption() const { return m_Caption; }
  void SetCaption(std::u16string_view value);
  bool Enabled() const { return m_Enabled; }
  void SetEnabled(bool value);
  std::int32_t Alignment() const { return m_Alignment; }
  void SetAlignment(std::int32_t value);
  OLE_COLOR HoverColor() const { return m_HoverColor; }
  void SetHoverColor(OLE_COLOR value);
  OLE_COLOR ForeColor() const { return m_ForeColor; }
  void SetForeColor(OLE_COLOR value);
  OLE_COLOR DownColor() const { return m_DownColor; }
  void SetDownColor(OLE_COLOR value);
  OLE_COLOR SkinDisabledText() const { return m_SkinDisabledText; }
  void SetSkinDisabledText(OLE_COLOR value);
  OLE_COLOR SkinHighlight() const { return m_SkinHighlight; }
  void SetSkinHighlight(OLE_COLOR value);
  const FontPtr& Font() const { return m_Font; }
  void SetFont(FontPtr value);
  std::int32_t OnDown() const { return m_OnDown; }
  void SetOnDown(std::int32_t value);
  std::int32_t OnUp() const { return m_OnUp; }
  void SetOnUp(std::int32_t value);
  std::int32_t OnHover() const { return m_OnHover; }
  void SetOnHover(std::int32_t value);
  const PicturePtr& SkinPicture() const { return pSkinPic.Picture(); }
  void SetSkinPicture(PicturePtr value);
  const PicturePtr& Picture() const { return pBtnPic.Picture(); }
  void SetPicture(PicturePtr value);
  const PicturePtr& PictureHover() const { return pBtnPicHov.Picture(); }
  void SetPictureHover(PicturePtr value);
  const PicturePtr& PictureDown() const { return pBtnPicDn.Picture(); }
  void SetPictureDown(PicturePtr value);
  const PicturePtr& PictureDisabled() const { return pBtnPicDis.Picture(); }
  void SetPictureDisabled(PicturePtr value);
  OLE_COLOR PictureBackColor() const { return m_PictureBackColor; }
  void SetPictureBackColor(OLE_COLOR value);
  OLE_COLOR MaskColor() const { return m_MaskColor; }
  void SetMaskColor(OLE_COLOR value);
  std::int32_t Style() const { return m_Style; }
  void SetStyle(std::int32_t value);
  bool UseMaskColor() const { return m_UseMaskColor; }
  void SetUseMaskColor(bool value);

  /// Interaction state: 1 while a left press that began on the button is held; whether the
  /// pointer is tracked as over the button.
  std::int16_t Pressed() const { return m_Pressed; }
  bool Hovering() const { return m_Hovering; }

  /// Late-bound access by property name (any letter case), with the value converted as a
  /// stored entry would be. Throws RuntimeError 438 for an unknown name, 13 for a value
  /// that does not convert.
  void LetProperty(std::u16string_view name, const PropertyValue& value);
  PropertyValue GetProperty(std::u16string_view name) const;

  /// The description a property browser shows for the property; empty for other names.
  static std::u16string_view PropertyDescription(std::u16string_view name);
  /// The design-time property pages the control offers.
  static constexpr std::array<std::u16string_view, 3> PropertyPages = {u"StandardPicture", u"StandardFont",
                                                                       u"StandardColor"};

  void InitProperties() override;
  void ReadProperties(const PropertyBag& bag) override;
  void WriteProperties(PropertyBag& bag) const override;

 signals:
  // The twelve events, in the order of their declaration.
  void Click();
  void MouseEnter();
  void MouseExit();
  void MouseDown(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
  void MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
  void MouseUp(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
  void OLECompleteDrag(std::int32_t& Effect);
  void OLEDragOver(vessa::DataObject& Data, std::int32_t& Effect, std::int16_t& Button, std::int16_t& Shift,
                   float& X, float& Y, std::int16_t& State);
  void OLEDragDrop(vessa::DataObject& Data, std::int32_t& Effect, std::int16_t& Button, std::int16_t& Shift,
                   float& X, float& Y);
  void OLEGiveFeedback(std::int32_t& Effect, bool& DefaultCursors);
  void OLESetData(vessa::DataObject& Data, std::int16_t& DataFormat);
  void OLEStartDrag(vessa::DataObject& Data, std::int32_t& AllowedEffects);

 protected:
  /// Resolves a colour to RGB; CLR_INVALID (-1) when it cannot be resolved.
  static COLORREF TranslateColor(OLE_COLOR color);
  /// Text colour ForeColor, then the up look.
  void Redraw();
  /// Paints the whole button into the off-screen image and refreshes once.
  void DrawButton(bool Down, bool Hover);
  void TileSkinFace(int slice);
  void DrawSkinFrame(int slice);
  /// Rebuilds the holder's image from its picture and replaces the mask colour.
  void ApplyMask(PictureHolder& holder);

  void UserControl_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
  void UserControl_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
  void UserControl_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
  void UserControl_Resize() override;
  void UserControl_ExitFocus() override;
  void UserControl_CaptureLost() override;
  void UserControl_OLECompleteDrag(std::int32_t& Effect) override;
  void UserControl_OLEDragOver(DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                               std::int16_t& Shift, float& X, float& Y, std::int16_t& State) override;
  void UserControl_OLEDragDrop(DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                               std::int16_t& Shift, float& X, float& Y) override;
  void UserControl_OLEGiveFeedback(std::int32_t& Effect, bool& DefaultCursors) override;
  void UserControl_OLESetData(DataObject& Data, std::int16_t& DataFormat) override;
  void UserControl_OLEStartDrag(DataObject& Data, std::int32_t& AllowedEffects) override;

  // The hidden picture holders (constituent controls).
  PictureHolder pBtnPic{17, 17};     ///< Picture
  PictureHolder pBtnPicHov{17, 17};  ///< PictureHover
  PictureHolder pBtnPicDn{17, 17};   ///< PictureDown
  PictureHolder pBtnPicDis{17, 17};  ///< PictureDisabled
  PictureHolder pSkinPic{65, 91};    ///< SkinPicture

 private:
  enum class Look { Up, Hover, Pressed };
  void PaintLook(Look look);
  void ApplyMaskToStateHolders();

  // Fields start at zero, as before the host's first settings notification.
  std::int32_t m_OnDown = 0;
  std::int32_t m_OnUp = 0;
  std::int32_t m_OnHover = 0;
  FontPtr m_Font;
  std::int32_t m_Style = 0;
  std::u16string m_Caption;
  bool m_Enabled = false;
  std::int32_t m_Alignment = 0;
  OLE_COLOR m_HoverColor = 0;
  OLE_COLOR m_ForeColor = 0;
  OLE_COLOR m_DownColor = 0;
  OLE_COLOR m_SkinDisabledText = 0;
  OLE_COLOR m_SkinHighlight = 0;
  OLE_COLOR m_PictureBackColor = 0;
  OLE_COLOR m_MaskColor = 0;
  bool m_UseMaskColor = false;
  std::int16_t m_Pressed = 0;
  bool m_Hovering = false;
};

}  // namespace vessa
