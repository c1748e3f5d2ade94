// GoldButton: properties, persistence, interaction and events; painting is in
// GoldButtonPaint.cpp.
#include "controls/GoldButton.h"

#include <QAccessible>
#include <utility>

#include "controls/GoldButtonAccessible.h"
#include "controls/GoldButtonColors.h"
#include "text/RuntimeError.h"

namespace vessa {

namespace {

using namespace goldbutton;

// Win32 edge flags for DrawEdge: raised is outer 1 plus inner 4, which gives 5; sunken is outer 2
// plus inner 8, which gives 10. They serve as defaults for OnUp, OnDown and OnHover, so changing
// one changes what a stored button with that entry left out looks like.
constexpr std::int32_t kThinRaised = BDR_RAISEDINNER;  // 4
constexpr std::int32_t kRaised = EDGE_RAISED;          // 5
constexpr std::int32_t kSunken = EDGE_SUNKEN;          // 10
constexpr std::int32_t kNormal = bsNormal;

// Compares property names without regard to ASCII case, whatever the locale: 'O' (79) plus 32 is
// 'o' (111), so "OnHover" equals "onhover". Characters outside A to Z must match exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Both views point at string literals, so the text handed out by PropertyDescription stays valid
// for the life of the program.
struct Description {
  std::u16string_view name;
  std::u16string_view text;
};
// Holds the same names as LetProperty and GetProperty; a new property has to be added in all three
// places, and in ReadProperties and WriteProperties if it is to be stored.
constexpr Description kDescriptions[] = {
    {u"Caption", u"Returns/sets the text displayed in an object's title bar or below an object's icon."},
    {u"Enabled",
     u"Returns/sets a value that determines whether an object can respond to user-generated events."},
    {u"Alignment", u"Returns/sets the Raru Rariri control's caption alignment."},
    {u"HoverColor",
     u"Returns/sets the color of the Raru Rariri caption text when the mouse pointer is over the control."},
    {u"ForeColor",
     u"Returns/sets the Raru Rariris foreground color which is used to display the button caption."},
    {u"DownColor",
     u"Returns/sets the Raru Rariris foreground color which is used to display the button caption when "
     u"button is "
     u"pressed."},
    {u"SkinDisabledText",
     u"Returns/sets a color of disabled text color if button is disabled. If Style is bsSkin."},
    {u"SkinHighlight", u"Returns/sets a color of highlight color if button is disabled. If Style is bsSkin."},
    {u"Font", u"Returns a Font object."},
    {u"OnDown", u"Returns/sets the edge of Raru Rariri when it's pressed."},
    {u"OnUp", u"Returns/sets the edge of Raru Rariri when it's unpressed."},
    {u"OnHover", u"Returns/sets the edge of Raru Rariri when it's hovered."},
    {u"SkinPicture", u"Returns/sets a skin picture. If style is bsSkin."},
    {u"Picture", u"Returns/sets a graphic to be displayed in a control."},
    {u"PictureHover", u"Returns/sets a graphic to be displayed in a control if it's hovered."},
    {u"PictureDown", u"Returns/sets a graphic to be displayed in a control if it's pressed."},
    {u"PictureDisabled", u"Returns/sets a graphic to be displayed in a control if it's disabled."},
    {u"PictureBackColor",
     u"Returns/sets a color in a button's picture to replace MaskColor. If UseMask is set to True."},
    {u"MaskColor",
     u"Returns/sets a color in a buttons's picture to be a 'mask'. This color is used to be replaced by "
     u"PictureBackColor."},
    {u"Style",
     u"Returns/sets the appearance of Raru Rariri, whether bsNormal (standard button) or bsSkin (button with "
     u"custom "
     u"skin)."},
    {u"UseMaskColor",
     u"Returns/sets a value that determines whether the color assigned in the MaskColor property is used as "
     u"a "
     u"'mask'."},
};

// Turns a failed conversion into a type mismatch error. It runs while the setter's argument is
// evaluated, so on a throw the property keeps its old value and no notification goes out.
template <typename T>
T Need(std::optional<T> value) {
  if (!value) throw RuntimeError(err::TypeMismatch);
  return *value;
}

}  // namespace

// Leaves the settings at the zeros given in the class; InitProperties or ReadProperties must
// follow before the button has usable colours, edges and a font.
GoldButton::GoldButton(QWidget* parent) : UserControl(parent) {
  InstallGoldButtonAccessibility();
}

// ---- Properties ----

void GoldButton::SetCaption(std::u16string_view value) {
  // The setters store first and notify afterwards, so a host that reads the property back during
  // PropertyChanged gets the new value.
  m_Caption = value;
  PropertyChanged(u"Caption");
  // The event is built only while an accessibility client is active, and after the caption is
  // stored.
  if (QAccessible::isActive()) {
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
  Redraw();
}

// Keeps two flags in step: m_Enabled, which is reported and persisted, and Qt's own, which stops
// the mouse input. Calling QWidget::setEnabled directly would leave m_Enabled behind.
void GoldButton::SetEnabled(bool value) {
  m_Enabled = value;
  PropertyChanged(u"Enabled");
  QWidget::setEnabled(value);
  Redraw();
}

void GoldButton::SetAlignment(std::int32_t value) {
  m_Alignment = value;
  PropertyChanged(u"Alignment");
  Redraw();
}

// Does not repaint: Redraw shows the up look with ForeColor, so a new hover colour has nothing to
// change there. The same holds for DownColor, OnDown and OnHover, which also skip it.
void GoldButton::SetHoverColor(OLE_COLOR value) {
  m_HoverColor = value;
  PropertyChanged(u"HoverColor");
}

void GoldButton::SetForeColor(OLE_COLOR value) {
  m_ForeColor = value;
  PropertyChanged(u"ForeColor");
  Redraw();
}

void GoldButton::SetDownColor(OLE_COLOR value) {
  m_DownColor = value;
  PropertyChanged(u"DownColor");
}

void GoldButton::SetSkinDisabledText(OLE_COLOR value) {
  m_SkinDisabledText = value;
  PropertyChanged(u"SkinDisabledText");
  Redraw();
}

void GoldButton::SetSkinHighlight(OLE_COLOR value) {
  m_SkinHighlight = value;
  PropertyChanged(u"SkinHighlight");
  Redraw();
}

void GoldButton::SetFont(FontPtr value) {
  m_Font = std::move(value);
  // Passes m_Font and not value, which is empty after the move.
  SetSurfaceFont(m_Font);
  PropertyChanged(u"Font");
  Redraw();
}

void GoldButton::SetOnDown(std::int32_t value) {
  m_OnDown = value;
  PropertyChanged(u"OnDown");
}

void GoldButton::SetOnUp(std::int32_t value) {
  m_OnUp = value;
  PropertyChanged(u"OnUp");
  Redraw();
}

void GoldButton::SetOnHover(std::int32_t value) {
  m_OnHover = value;
  PropertyChanged(u"OnHover");
}

void GoldButton::SetSkinPicture(PicturePtr value) {
  // The skin is never masked; ApplyMask is only run on the four state pictures.
  pSkinPic.SetPicture(std::move(value));
  PropertyChanged(u"SkinPicture");
  Redraw();
}

void GoldButton::SetPicture(PicturePtr value) {
  pBtnPic.SetPicture(std::move(value));
  PropertyChanged(u"Picture");
  // The mask goes into the holder's image, so it must be applied again after each new picture and
  // before Redraw. Setting a null picture clears the holder and leaves nothing to mask.
  if (pBtnPic.HasPicture()) ApplyMask(pBtnPic);
  Redraw();
}

void GoldButton::SetPictureHover(PicturePtr value) {
  pBtnPicHov.SetPicture(std::move(value));
  PropertyChanged(u"PictureHover");
  if (pBtnPicHov.HasPicture()) ApplyMask(pBtnPicHov);
  Redraw();
}

void GoldButton::SetPictureDown(PicturePtr value) {
  pBtnPicDn.SetPicture(std::move(value));
  PropertyChanged(u"PictureDown");
  if (pBtnPicDn.HasPicture()) ApplyMask(pBtnPicDn);
  Redraw();
}

void GoldButton::SetPictureDisabled(PicturePtr value) {
  pBtnPicDis.SetPicture(std::move(value));
  PropertyChanged(u"PictureDisabled");
  if (pBtnPicDis.HasPicture()) ApplyMask(pBtnPicDis);
  Redraw();
}

void GoldButton::SetPictureBackColor(OLE_COLOR value) {
  m_PictureBackColor = value;
  PropertyChanged(u"PictureBackColor");
  // The replacement colour is already part of the holders' images, so a repaint alone would still
  // show the old one. MaskColor and UseMaskColor need the same step.
  ApplyMaskToStateHolders();
  Redraw();
}

void GoldButton::SetMaskColor(OLE_COLOR value) {
  m_MaskColor = value;
  PropertyChanged(u"MaskColor");
  ApplyMaskToStateHolders();
  Redraw();
}

void GoldButton::SetStyle(std::int32_t value) {
  m_Style = value;
  PropertyChanged(u"Style");
  Redraw();
}

void GoldButton::SetUseMaskColor(bool value) {
  m_UseMaskColor = value;
  PropertyChanged(u"UseMaskColor");
  ApplyMaskToStateHolders();
  Redraw();
}

// Runs for empty holders too, so ApplyMask has to accept a holder without a picture. Because each
// image is rebuilt from its picture, repeated colour changes do not build on one another.
void GoldButton::ApplyMaskToStateHolders() {
  ApplyMask(pBtnPic);
  ApplyMask(pBtnPicDn);
  ApplyMask(pBtnPicDis);
  ApplyMask(pBtnPicHov);
}

// Finds the property by name, converts the value and goes through the public setter, so late-bound
// writes notify and repaint just as direct ones do. An unknown name is reported as such whatever
// the value is.
void GoldButton::LetProperty(std::u16string_view name, const PropertyValue& value) {
  auto is = [&](std::u16string_view n) { return SameName(name, n); };
  auto picture = [&]() {
    // A null picture is legal here and clears the property, so a null result could not signal a
    // wrong type; the type is checked beforehand instead. The empty value (monostate) is let
    // through.
    if (!std::holds_alternative<PicturePtr>(value) && !std::holds_alternative<std::monostate>(value))
      throw RuntimeError(err::TypeMismatch);
    return AsPicture(value);
  };
  if (is(u"Caption"))
    SetCaption(Need(AsText(value)));
  else if (is(u"Enabled"))
    SetEnabled(Need(AsBool(value)));
  else if (is(u"Alignment"))
    SetAlignment(Need(AsLong(value)));
  else if (is(u"HoverColor"))
    SetHoverColor(Need(AsLong(value)));
  else if (is(u"ForeColor"))
    SetForeColor(Need(AsLong(value)));
  else if (is(u"DownColor"))
    SetDownColor(Need(AsLong(value)));
  else if (is(u"SkinDisabledText"))
    SetSkinDisabledText(Need(AsLong(value)));
  else if (is(u"SkinHighlight"))
    SetSkinHighlight(Need(AsLong(value)));
  else if (is(u"Font")) {
    // Unlike pictures, a font may not be null, so one test covers both a value of another type and
    // a null font.
    FontPtr font = AsFont(value);
    if (!font) throw RuntimeError(err::TypeMismatch);
    SetFont(std::move(font));
  } else if (is(u"OnDown"))
    SetOnDown(Need(AsLong(value)));
  else if (is(u"OnUp"))
    SetOnUp(Need(AsLong(value)));
  else if (is(u"OnHover"))
    SetOnHover(Need(AsLong(value)));
  else if (is(u"SkinPicture"))
    SetSkinPicture(picture());
  else if (is(u"Picture"))
    SetPicture(picture());
  else if (is(u"PictureHover"))
    SetPictureHover(picture());
  else if (is(u"PictureDown"))
    SetPictureDown(picture());
  else if (is(u"PictureDisabled"))
    SetPictureDisabled(picture());
  else if (is(u"PictureBackColor"))
    SetPictureBackColor(Need(AsLong(value)));
  else if (is(u"MaskColor"))
    SetMaskColor(Need(AsLong(value)));
  else if (is(u"Style"))
    SetStyle(Need(AsLong(value)));
  else if (is(u"UseMaskColor"))
    SetUseMaskColor(Need(AsBool(value)));
  else
    throw RuntimeError(err::NoSuchMember);
}

// The reading counterpart of LetProperty. Pictures come from their holders through the accessors,
// the other values from the fields.
PropertyValue GoldButton::GetProperty(std::u16string_view name) const {
  auto is = [&](std::u16string_view n) { return SameName(name, n); };
  if (is(u"Caption")) return m_Caption;
  if (is(u"Enabled")) return m_Enabled;
  if (is(u"Alignment")) return m_Alignment;
  if (is(u"HoverColor")) return m_HoverColor;
  if (is(u"ForeColor")) return m_ForeColor;
  if (is(u"DownColor")) return m_DownColor;
  if (is(u"SkinDisabledText")) return m_SkinDisabledText;
  if (is(u"SkinHighlight")) return m_SkinHighlight;
  if (is(u"Font")) return m_Font;
  if (is(u"OnDown")) return m_OnDown;
  if (is(u"OnUp")) return m_OnUp;
  if (is(u"OnHover")) return m_OnHover;
  if (is(u"SkinPicture")) return SkinPicture();
  if (is(u"Picture")) return Picture();
  if (is(u"PictureHover")) return PictureHover();
  if (is(u"PictureDown")) return PictureDown();
  if (is(u"PictureDisabled")) return PictureDisabled();
  if (is(u"PictureBackColor")) return m_PictureBackColor;
  if (is(u"MaskColor")) return m_MaskColor;
  if (is(u"Style")) return m_Style;
  if (is(u"UseMaskColor")) return m_UseMaskColor;
  throw RuntimeError(err::NoSuchMember);
}

std::u16string_view GoldButton::PropertyDescription(std::u16string_view name) {
  for (const auto& d : kDescriptions)
    if (SameName(d.name, name)) return d.text;
  return {};
}

// ---- Persistence ----

void GoldButton::InitProperties() {
  // Fields are set directly, without the setters, so a new button raises no change notifications
  // and is not repainted for every value. The caption starts as the control's name, which
  // therefore has to be set before this call.
  m_Caption = ExtenderName();
  m_Enabled = true;
  // Differs on purpose from the 0 that ReadProperties assumes for a missing entry: WriteProperties
  // omits only 0, so the 2 of a new button is stored and read back. OnHover works the same way,
  // with 5 here against 4 there.
  m_Alignment = 2;
  m_HoverColor = kBlue;
  m_ForeColor = kButtonText;
  m_DownColor = kBlue;
  m_SkinDisabledText = kButtonShadow;
  m_SkinHighlight = kHighlight3D;
  m_PictureBackColor = kButtonFace;
  m_OnUp = kThinRaised;
  m_OnDown = kSunken;
  m_OnHover = kRaised;
  m_Style = bsNormal;
  m_MaskColor = kButtonFace;
  m_UseMaskColor = false;
  m_Font = AmbientFont();
  SetSurfaceFont(m_Font);
  // The resize that follows repaints the button.
  SetExtentTwips(1075, 375);
}

// Loads fields directly and repaints once at the end. The order matters: HoverColor comes before
// DownColor, and the mask settings come before the pictures.
void GoldButton::ReadProperties(const PropertyBag& bag) {
  auto readLong = [&](std::u16string_view key, std::int32_t def) {
    // The default serves twice: for a missing entry and, through value_or, for one that does not
    // convert. A malformed entry thus never throws here, unlike in LetProperty.
    return AsLong(bag.ReadProperty(key, def)).value_or(def);
  };
  auto readBool = [&](std::u16string_view key, bool def) {
    return AsBool(bag.ReadProperty(key, def)).value_or(def);
  };
  const std::u16string name = ExtenderName();
  m_Caption = AsText(bag.ReadProperty(u"Caption", name)).value_or(name);
  m_Enabled = readBool(u"Enabled", true);
  m_Alignment = readLong(u"Alignment", 0);
  m_HoverColor = readLong(u"HoverColor", kBlue);
  m_ForeColor = readLong(u"ForeColor", kButtonText);
  m_DownColor = readLong(u"DownColor", m_HoverColor);  // defaults to the HoverColor just read
  m_SkinDisabledText = readLong(u"SkinDisabledText", 0);
  m_SkinHighlight = readLong(u"SkinHighlight", 0);
  m_PictureBackColor = readLong(u"PictureBackColor", kButtonFace);
  m_OnUp = readLong(u"OnUp", kThinRaised);
  m_OnDown = readLong(u"OnDown", kSunken);
  m_OnHover = readLong(u"OnHover", kThinRaised);
  m_Style = readLong(u"Style", kNormal);
  m_MaskColor = readLong(u"MaskColor", kButtonFace);
  m_UseMaskColor = readBool(u"UseMaskColor", false);

  pSkinPic.SetPicture(AsPicture(bag.ReadProperty(u"SkinPicture")));
  // ApplyMask needs the mask colour, its replacement and the UseMaskColor flag, so this loop must
  // stay below the reads of those three.
  const std::pair<std::u16string_view, PictureHolder*> states[] = {{u"Picture", &pBtnPic},
                                                                   {u"PictureHover", &pBtnPicHov},
                                                                   {u"PictureDown", &pBtnPicDn},
                                                                   {u"PictureDisabled", &pBtnPicDis}};
  for (auto [key, holder] : states) {
    holder->SetPicture(AsPicture(bag.ReadProperty(key)));
    if (holder->HasPicture()) ApplyMask(*holder);
  }

  const FontPtr ambient = AmbientFont();
  m_Font = AsFont(bag.ReadProperty(u"Font", ambient));
  // Covers an entry that is present but holds no font, so the ambient font replaces it.
  if (!m_Font) m_Font = ambient;

  SetSurfaceFont(m_Font);
  // The field was set without SetEnabled, so Qt's flag has to be brought in line here.
  QWidget::setEnabled(m_Enabled);
  Redraw();
}

// The third argument is the value for which the entry is left out. It has to match the default in
// ReadProperties, or an omitted value would come back as a different one; ForeColor is the one
// handled differently.
void GoldButton::WriteProperties(PropertyBag& bag) const {
  bag.WriteProperty(u"Caption", m_Caption, ExtenderName());
  bag.WriteProperty(u"Enabled", m_Enabled, true);
  bag.WriteProperty(u"Alignment", m_Alignment, 0);
  bag.WriteProperty(u"HoverColor", m_HoverColor, kBlue);
  // The default is what button text resolves to now, so the reference itself is stored.
  bag.WriteProperty(u"ForeColor", m_ForeColor, static_cast<std::int32_t>(TranslateColor(kButtonText)));
  // A button with equal hover and down colours stores only HoverColor, and ReadProperties then
  // takes DownColor from it.
  bag.WriteProperty(u"DownColor", m_DownColor, m_HoverColor);
  bag.WriteProperty(u"SkinDisabledText", m_SkinDisabledText, 0);
  bag.WriteProperty(u"SkinHighlight", m_SkinHighlight, 0);
  bag.WriteProperty(u"PictureBackColor", m_PictureBackColor, kButtonFace);
  bag.WriteProperty(u"Font", m_Font, AmbientFont());
  bag.WriteProperty(u"OnUp", m_OnUp, kThinRaised);
  bag.WriteProperty(u"OnDown", m_OnDown, kSunken);
  bag.WriteProperty(u"OnHover", m_OnHover, kThinRaised);
  bag.WriteProperty(u"Style", m_Style, kNormal);
  // Stores the source pictures, not the masked images; ReadProperties applies the mask again to
  // the state pictures.
  bag.WriteProperty(u"SkinPicture", pSkinPic.Picture(), {});
  bag.WriteProperty(u"Picture", pBtnPic.Picture(), {});
  bag.WriteProperty(u"PictureDisabled", pBtnPicDis.Picture(), {});
  bag.WriteProperty(u"PictureHover", pBtnPicHov.Picture(), {});
  bag.WriteProperty(u"PictureDown", pBtnPicDn.Picture(), {});
  bag.WriteProperty(u"MaskColor", m_MaskColor, kButtonFace);
  bag.WriteProperty(u"UseMaskColor", m_UseMaskColor, false);
}

// ---- Interaction ----

void GoldButton::UserControl_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) {
  emit MouseDown(Button, Shift, X, Y);  // the handler may change Button
  // Tested after the signal, so a handler that sets Button to 0 leaves the button unpressed, and
  // the matching release raises no Click.
  if (Button != vbLeftButton) return;
  PaintLook(Look::Pressed);
  m_Pressed = 1;
}

// Without the left button this tracks entering and leaving; with it, only a press that began here
// is followed, and a drag from elsewhere changes no look.
void GoldButton::UserControl_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) {
  const float W = static_cast<float>(ScaleWidth()), H = static_cast<float>(ScaleHeight());
  if (Button != vbLeftButton) {
    const bool inside = X >= 0 && X <= W && Y >= 0 && Y <= H;  // edges count as inside
    if (!inside) {
      // Done without asking whether m_Hovering was set: UserControl_ExitFocus clears that flag but
      // keeps the capture, and this branch is what releases it.
      m_Hovering = false;
      ReleaseCapture();
      emit MouseExit();
      PaintLook(Look::Up);
    } else if (!m_Hovering) {
      // Set once per entry, so further moves inside neither raise MouseEnter again nor repaint.
      m_Hovering = true;
      SetCapture(hWnd());  // so that the move that leaves still arrives
      emit MouseEnter();
      PaintLook(Look::Hover);
    }
  } else if (m_Pressed == 1) {
    if (GetCapture() != hWnd()) SetCapture(hWnd());
    // The same strict test as in UserControl_MouseUp, so the pressed look shows just when a
    // release would click. With a width of 100, X = 100 still hovers but neither looks pressed nor
    // clicks.
    const bool inside = X > 0 && X < W && Y > 0 && Y < H;  // edges count as outside
    PaintLook(inside ? Look::Pressed : Look::Hover);
  }
  // Raised after the look is updated; the arguments are this method's own copies, so changes by a
  // handler have no effect here.
  emit MouseMove(Button, Shift, X, Y);
}

void GoldButton::UserControl_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) {
  // A left release counts only if the press was taken here and not cancelled since by lost focus
  // or lost capture.
  if (Button == vbLeftButton && m_Pressed == 1) {
    const float W = static_cast<float>(ScaleWidth()), H = static_cast<float>(ScaleHeight());
    if (X > 0 && X < W && Y > 0 && Y < H) {
      m_Hovering = false;
      // Painted before Click, so the button already looks released while a slow handler runs.
      PaintLook(Look::Up);
      emit Click();  // Pressed is still 1 while the container handles Click
      m_Pressed = 0;
    } else {
      PaintLook(Look::Up);
      m_Pressed = 0;
      m_Hovering = false;
    }
  }
  // Shows what a Click handler changed, such as Enabled.
  PaintLook(Look::Up);
  // Clears the state for a release of any button: a right release during a left press cancels that
  // press, and the later left release raises no Click. With m_Hovering cleared, the next move
  // inside raises MouseEnter again.
  m_Pressed = 0;
  m_Hovering = false;
  emit MouseUp(Button, Shift, X, Y);
}

void GoldButton::UserControl_Resize() {
  // The painted image has to fit the new size; InitProperties also relies on this for its first
  // paint.
  Redraw();
}

void GoldButton::UserControl_CaptureLost() {
  // Without the capture the move that leaves would not arrive: the button is no longer
  // tracked as hot, and the next move over it enters anew.
  m_Hovering = false;
  // Cancels the press, so a later release over the button is no click.
  m_Pressed = 0;
}

void GoldButton::UserControl_ExitFocus() {
  // The capture stays: the next move outside releases it.
  PaintLook(Look::Up);
  m_Hovering = false;
  // Losing the focus cancels a held press as well: the release that follows finds 0 and raises no
  // Click.
  m_Pressed = 0;
}

void GoldButton::UserControl_OLECompleteDrag(std::int32_t& Effect) {
  // This and the other drag-and-drop handlers only relay. The arguments stay references all the
  // way, so what a directly connected handler writes to Effect reaches the caller.
  emit OLECompleteDrag(Effect);
}
void GoldButton::UserControl_OLEDragOver(DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                                         std::int16_t& Shift, float& X, float& Y, std::int16_t& State) {
  emit OLEDragOver(Data, Effect, Button, Shift, X, Y, State);
}
void GoldButton::UserControl_OLEDragDrop(DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                                         std::int16_t& Shift, float& X, float& Y) {
  emit OLEDragDrop(Data, Effect, Button, Shift, X, Y);
}
void GoldButton::UserControl_OLEGiveFeedback(std::int32_t& Effect, bool& DefaultCursors) {
  emit OLEGiveFeedback(Effect, DefaultCursors);
}
void GoldButton::UserControl_OLESetData(DataObject& Data, std::int16_t& DataFormat) {
  emit OLESetData(Data, DataFormat);
}
void GoldButton::UserControl_OLEStartDrag(DataObject& Data, std::int32_t& AllowedEffects) {
  emit OLEStartDrag(Data, AllowedEffects);
}

}  // namespace vessa
