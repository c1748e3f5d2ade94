// GoldButton's painting: the three looks, the face fill, skin tiles and frame, caption,
// state picture and edge, and the mask step that prepares the state pictures.
#include <initializer_list>

#include "controls/GoldButton.h"
#include "controls/GoldButtonColors.h"

namespace vessa {

namespace {

using namespace goldbutton;

// The skin sheet: a column of slices, one per edge look (flat, thin raised, thin sunken,
// raised, sunken), each a frame two pixels thick around a face. Every edge tile and the
// face tile repeat in steps of their length.
constexpr int kSliceHeight = 23;  ///< rows of one slice: slice n starts at row 23·n
constexpr int kBorder = 2;        ///< thickness of the frame, so also where a tile run starts
constexpr int kTile = 19;         ///< length of an edge tile, side of the face tile, step of a run
constexpr int kFaceLeft = 3;      ///< column of the face tile in the sheet (its row is kBorder)
constexpr int kBottomRow = 21;    ///< row of the bottom edge and corners within a slice
constexpr int kRightColumn = 80;  ///< column of the right edge and corners in the sheet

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

}  // namespace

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
  for (int x = kBorder; x <= W - kBorder; x += kTile)
    for (int y = kBorder; y <= H - kBorder; y += kTile)
      BitBlt(hDC(), x, y, kTile, kTile, pSkinPic.hDC(), kFaceLeft, kSliceHeight * slice + kBorder, SRCCOPY);
}

void GoldButton::DrawSkinFrame(int slice) {
  const int W = ScaleWidth(), H = ScaleHeight();
  const int top = kSliceHeight * slice, side = top + kBorder, bottom = top + kBottomRow;
  HDC dc = hDC(), skin = pSkinPic.hDC();
  for (int x = kBorder; x <= W; x += kTile) BitBlt(dc, x, 0, kTile, kBorder, skin, kBorder, top, SRCCOPY);
  for (int y = kBorder; y <= H; y += kTile) BitBlt(dc, 0, y, kBorder, kTile, skin, 0, side, SRCCOPY);
  for (int x = kBorder; x <= W; x += kTile)
    BitBlt(dc, x, H - kBorder, kTile, kBorder, skin, kBorder, bottom, SRCCOPY);
  for (int y = kBorder; y <= H; y += kTile)
    BitBlt(dc, W - kBorder, y, kBorder, kTile, skin, kRightColumn, side, SRCCOPY);
  BitBlt(dc, 0, 0, kBorder, kBorder, skin, 0, top, SRCCOPY);
  BitBlt(dc, W - kBorder, 0, kBorder, kBorder, skin, kRightColumn, top, SRCCOPY);
  BitBlt(dc, 0, H - kBorder, kBorder, kBorder, skin, 0, bottom, SRCCOPY);
  BitBlt(dc, W - kBorder, H - kBorder, kBorder, kBorder, skin, kRightColumn, bottom, SRCCOPY);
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
