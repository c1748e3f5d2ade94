// GoldButton: properties, persistence, interaction and painting.
#include "controls/GoldButton.h"

#include <QAccessible>
#include <utility>

#include "controls/GoldButtonAccessible.h"
#include "text/RuntimeError.h"

namespace vessa {

namespace {

// Colours the control names.
constexpr OLE_COLOR kButtonFace = -2147483633;         // 0x8000000F
constexpr OLE_COLOR kButtonShadow = -2147483632;       // 0x80000010
constexpr OLE_COLOR kButtonText = -2147483630;         // 0x80000012
constexpr OLE_COLOR kHighlight3D = -2147483628;        // 0x80000014
constexpr OLE_COLOR kBlue = 16711680;                  // RGB(0, 0, 255)
constexpr std::int32_t kThinRaised = BDR_RAISEDINNER;  // 4
constexpr std::int32_t kRaised = EDGE_RAISED;          // 5
constexpr std::int32_t kSunken = EDGE_SUNKEN;          // 10
constexpr std::int32_t kNormal = bsNormal;

// Skin slice of an up or hover edge value (0, 4, 5), of a pressed one (2, 10); -1 for none.
int UpSlice(std::int32_t edge) {
  switch (edge) {
    case 5: return 3;
    case 0: return 0;
    case 4: return 1;
    default: return -1;
  }
}

int DownSlice(std::int32_t edge) {
  switch (edge) {
    case 10: return 4;
    case 2: return 2;
    default: return -1;
  }
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

struct Description {
  std::u16string_view name;
  std::u16string_view text;
};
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

template <typename T>
T Need(std::optional<T> value) {
  if (!value) throw RuntimeError(err::TypeMismatch);
  return *value;
}

}  // namespace

GoldButton::GoldButton(QWidget* parent) : UserControl(parent) {
  InstallGoldButtonAccessibility();
}

// ---- Properties ----

void GoldButton::SetCaption(std::u16string_view value) {
  m_Caption = value;
  PropertyChanged(u"Caption");
  if (QAccessible::isActive()) {
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
  Redraw();
}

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
  pSkinPic.SetPicture(std::move(value));
  PropertyChanged(u"SkinPicture");
  Redraw();
}

void GoldButton::SetPicture(PicturePtr value) {
  pBtnPic.SetPicture(std::move(value));
  PropertyChanged(u"Picture");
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

void GoldButton::ApplyMaskToStateHolders() {
  ApplyMask(pBtnPic);
  ApplyMask(pBtnPicDn);
  ApplyMask(pBtnPicDis);
  ApplyMask(pBtnPicHov);
}

void GoldButton::LetProperty(std::u16string_view name, const PropertyValue& value) {
  auto is = [&](std::u16string_view n) { return SameName(name, n); };
  auto picture = [&]() {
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
  m_Caption = ExtenderName();
  m_Enabled = true;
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

void GoldButton::ReadProperties(const PropertyBag& bag) {
  auto readLong = [&](std::u16string_view key, std::int32_t def) {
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
  if (!m_Font) m_Font = ambient;

  SetSurfaceFont(m_Font);
  QWidget::setEnabled(m_Enabled);
  Redraw();
}

void GoldButton::WriteProperties(PropertyBag& bag) const {
  bag.WriteProperty(u"Caption", m_Caption, ExtenderName());
  bag.WriteProperty(u"Enabled", m_Enabled, true);
  bag.WriteProperty(u"Alignment", m_Alignment, 0);
  bag.WriteProperty(u"HoverColor", m_HoverColor, kBlue);
  // The default is what button text resolves to now, so the reference itself is stored.
  bag.WriteProperty(u"ForeColor", m_ForeColor, static_cast<std::int32_t>(TranslateColor(kButtonText)));
  bag.WriteProperty(u"DownColor", m_DownColor, m_HoverColor);
  bag.WriteProperty(u"SkinDisabledText", m_SkinDisabledText, 0);
  bag.WriteProperty(u"SkinHighlight", m_SkinHighlight, 0);
  bag.WriteProperty(u"PictureBackColor", m_PictureBackColor, kButtonFace);
  bag.WriteProperty(u"Font", m_Font, AmbientFont());
  bag.WriteProperty(u"OnUp", m_OnUp, kThinRaised);
  bag.WriteProperty(u"OnDown", m_OnDown, kSunken);
  bag.WriteProperty(u"OnHover", m_OnHover, kThinRaised);
  bag.WriteProperty(u"Style", m_Style, kNormal);
  bag.WriteProperty(u"SkinPicture", pSkinPic.Picture(), {});
  bag.WriteProperty(u"Picture", pBtnPic.Picture(), {});
  bag.WriteProperty(u"PictureDisabled", pBtnPicDis.Picture(), {});
  bag.WriteProperty(u"PictureHover", pBtnPicHov.Picture(), {});
  bag.WriteProperty(u"PictureDown", pBtnPicDn.Picture(), {});
  bag.WriteProperty(u"MaskColor", m_MaskColor, kButtonFace);
  bag.WriteProperty(u"UseMaskColor", m_UseMaskColor, false);
}

// ---- Interaction ----

void GoldButton::PaintLook(Look look) {
  switch (look) {
    case Look::Up:
      SetTextColor(hDC(), TranslateColor(m_ForeColor));
      DrawButton(false, false);
      break;
    case Look::Hover:
      SetTextColor(hDC(), TranslateColor(m_HoverColor));
      DrawButton(false, true);
      break;
    case Look::Pressed:
      SetTextColor(hDC(), TranslateColor(m_DownColor));
      DrawButton(true, false);
      break;
  }
}

void GoldButton::UserControl_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) {
  emit MouseDown(Button, Shift, X, Y);  // the handler may change Button
  if (Button != vbLeftButton) return;
  PaintLook(Look::Pressed);
  m_Pressed = 1;
}

void GoldButton::UserControl_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) {
  const float W = static_cast<float>(ScaleWidth()), H = static_cast<float>(ScaleHeight());
  if (Button != vbLeftButton) {
    const bool inside = X >= 0 && X <= W && Y >= 0 && Y <= H;  // edges count as inside
    if (!inside) {
      m_Hovering = false;
      ReleaseCapture();
      emit MouseExit();
      PaintLook(Look::Up);
    } else if (!m_Hovering) {
      m_Hovering = true;
      SetCapture(hWnd());  // so that the move that leaves still arrives
      emit MouseEnter();
      PaintLook(Look::Hover);
    }
  } else if (m_Pressed == 1) {
    if (GetCapture() != hWnd()) SetCapture(hWnd());
    const bool inside = X > 0 && X < W && Y > 0 && Y < H;  // edges count as outside
    PaintLook(inside ? Look::Pressed : Look::Hover);
  }
  emit MouseMove(Button, Shift, X, Y);
}

void GoldButton::UserControl_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) {
  if (Button == vbLeftButton && m_Pressed == 1) {
    const float W = static_cast<float>(ScaleWidth()), H = static_cast<float>(ScaleHeight());
    if (X > 0 && X < W && Y > 0 && Y < H) {
      m_Hovering = false;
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
  m_Pressed = 0;
  m_Hovering = false;
  emit MouseUp(Button, Shift, X, Y);
}

void GoldButton::UserControl_Resize() {
  Redraw();
}

void GoldButton::UserControl_CaptureLost() {
  // Without the capture the move that leaves would not arrive: the button is no longer
  // tracked as hot, and the next move over it enters anew.
  m_Hovering = false;
  m_Pressed = 0;
}

void GoldButton::UserControl_ExitFocus() {
  // The capture stays: the next move outside releases it.
  PaintLook(Look::Up);
  m_Hovering = false;
  m_Pressed = 0;
}

void GoldButton::UserControl_OLECompleteDrag(std::int32_t& Effect) {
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

// ---- Painting ----

COLORREF GoldButton::TranslateColor(OLE_COLOR color) {
  COLORREF rgb = 0;
  if (OleTranslateColor(color, nullptr, &rgb) != S_OK) return CLR_INVALID;
  return rgb;
}

void GoldButton::Redraw() {
  SetTextColor(hDC(), TranslateColor(m_ForeColor));
  DrawButton(false, false);
}

void GoldButton::DrawButton(bool Down, bool Hover) {
  if (!m_Enabled) Down = Hover = false;  // the disabled look whatever the caller asks
  HDC hdc = hDC();
  const int W = ScaleWidth(), H = ScaleHeight();
  const int d = Down ? 1 : 0;

  RECT measure{0, 0, 0, 0};
  DrawText(hdc, m_Caption, &measure, DT_CALCRECT);
  const int textW = measure.right;

  RECT full{0, 0, W, H};
  FillRect(hdc, &full, GetSysColorBrush(COLOR_BTNFACE));

  const bool skinned = m_Style == bsSkin && pSkinPic.HasPicture();
  const bool plain = m_Style == bsNormal || (m_Style == bsSkin && !skinned);
  if (skinned) {
    // The up look takes its face from the pressed slice (OnDown); only the frame follows OnUp.
    const int slice = (Hover && !Down) ? UpSlice(m_OnHover) : DownSlice(m_OnDown);
    if (slice >= 0) TileSkinFace(slice);
  }

  const int picW = pBtnPic.ScaleWidth();
  const bool anyPic =
      pBtnPic.HasPicture() || pBtnPicHov.HasPicture() || pBtnPicDn.HasPicture() || pBtnPicDis.HasPicture();
  unsigned alignFlag = DT_LEFT;
  int picX = 0;
  const bool crowded = textW + picW + 10 >= W;
  switch (m_Alignment) {
    case 0:
      alignFlag = DT_LEFT;
      picX = 4;
      break;
    case 1:
      alignFlag = DT_RIGHT;
      picX = crowded ? 4 : W - textW - picW - 6;
      break;
    case 2:
      alignFlag = DT_CENTER;
      picX = crowded ? 4 : CInt((W - textW) / 2.0 - picW + 6);
      break;
    default: break;
  }
  const unsigned format = DT_VCENTER | DT_WORD_ELLIPSIS | DT_SINGLELINE | alignFlag;

  if (m_Enabled) {
    RECT r{anyPic ? picW + 7 + d : 4, 1 + d, W - 4 + d, H - 1 + d};
    DrawText(hdc, m_Caption, &r, format);
  } else {
    // Embossed: the highlight copy one pixel right of and below the shadow copy.
    SetTextColor(hdc, TranslateColor(skinned ? m_SkinHighlight : kHighlight3D));
    RECT light{anyPic ? picW + 8 : 5, 4, W - 3, H - 2};
    DrawText(hdc, m_Caption, &light, format);
    SetTextColor(hdc, TranslateColor(skinned ? m_SkinDisabledText : kButtonShadow));
    RECT shadow{anyPic ? picW + 7 : 4, 2, W - 4, H - 2};
    DrawText(hdc, m_Caption, &shadow, format);
  }

  if (anyPic) {
    auto first = [](std::initializer_list<PictureHolder*> holders) -> PictureHolder* {
      for (PictureHolder* h : holders)
        if (h->HasPicture()) return h;
      return nullptr;
    };
    PictureHolder* holder = nullptr;
    bool pressedPlace = false;
    if (!m_Enabled) {
      holder = first({&pBtnPicDis, &pBtnPic});
    } else if (Hover) {
      holder = first({&pBtnPicHov, &pBtnPic});
    } else if (Down) {
      holder = first({&pBtnPicDn, &pBtnPicHov, &pBtnPic});
      pressedPlace = true;
    } else {
      holder = first({&pBtnPic});
    }
    if (holder) {
      const int picH = holder->ScaleHeight();
      const int x = pressedPlace ? picX + 1 : picX;
      const int y = CInt((H - picH) / 2.0 + (pressedPlace ? 1.5 : 0.5));
      BitBlt(hdc, x, y, holder->ScaleWidth(), picH, holder->hDC(), 0, 0, SRCCOPY);
    }
  }

  if (!Hover || Down) {
    if (plain) {
      RECT r = full;
      DrawEdge(hdc, &r, static_cast<unsigned>(Down ? m_OnDown : m_OnUp), BF_RECT);
    } else if (skinned) {
      const int slice = Down ? DownSlice(m_OnDown) : UpSlice(m_OnUp);
      if (slice >= 0) DrawSkinFrame(slice);
    }
  } else {
    if (plain) {
      RECT r = full;
      DrawEdge(hdc, &r, static_cast<unsigned>(m_OnHover), BF_RECT);
    } else if (skinned) {
      const int slice = UpSlice(m_OnHover);
      if (slice >= 0) DrawSkinFrame(slice);
    }
  }

  // A flat button stays visible in a designer.
  if (m_OnUp == 0 && !AmbientUserMode()) hdc->DrawOutlineDashDotDotInvert(0, H - 1, W - 1, 0);

  Refresh();
}

void GoldButton::TileSkinFace(int slice) {
  const int W = ScaleWidth(), H = ScaleHeight();
  for (int x = 2; x <= W - 2; x += 19)
    for (int y = 2; y <= H - 2; y += 19)
      BitBlt(hDC(), x, y, 19, 19, pSkinPic.hDC(), 3, 23 * slice + 2, SRCCOPY);
}

void GoldButton::DrawSkinFrame(int slice) {
  const int W = ScaleWidth(), H = ScaleHeight();
  const int s = 23 * slice;
  HDC dc = hDC(), skin = pSkinPic.hDC();
  for (int x = 2; x <= W; x += 19) BitBlt(dc, x, 0, 19, 2, skin, 2, s, SRCCOPY);
  for (int y = 2; y <= H; y += 19) BitBlt(dc, 0, y, 2, 19, skin, 0, s + 2, SRCCOPY);
  for (int x = 2; x <= W; x += 19) BitBlt(dc, x, H - 2, 19, 2, skin, 2, s + 21, SRCCOPY);
  for (int y = 2; y <= H; y += 19) BitBlt(dc, W - 2, y, 2, 19, skin, 80, s + 2, SRCCOPY);
  BitBlt(dc, 0, 0, 2, 2, skin, 0, s, SRCCOPY);
  BitBlt(dc, W - 2, 0, 2, 2, skin, 80, s, SRCCOPY);
  BitBlt(dc, 0, H - 2, 2, 2, skin, 0, s + 21, SRCCOPY);
  BitBlt(dc, W - 2, H - 2, 2, 2, skin, 80, s + 21, SRCCOPY);
}

void GoldButton::ApplyMask(PictureHolder& holder) {
  holder.Rebuild();
  if (!m_UseMaskColor) return;
  const COLORREF m = TranslateColor(m_MaskColor);
  const COLORREF r = TranslateColor(m_PictureBackColor);
  const int width = holder.ScaleWidth(), height = holder.ScaleHeight();
  HDC dc = holder.hDC();
  // The bounds are included; the column and row past the image change nothing.
  for (int x = 0; x <= width; ++x)
    for (int y = 0; y <= height; ++y)
      if (GetPixel(dc, x, y) == m) SetPixel(dc, x, y, r);
}

}  // namespace vessa
