// GDI-shaped drawing over QImage/QPainter.
#include "forms/Gdi.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace vessa {

namespace {

// Draws fills, edges, blits, outlines and text into the QImage that a DeviceContext owns. Callers
// pass logical coordinates, which DeviceContext::Device turns into device pixels before HLine,
// VLine, DrawLayer or a row copy touches scan lines; text goes through QPainter instead. Direct
// pixel access treats a scan line as an array of QRgb, so the image has to stay in the RGB32
// format that Resize and SetImage give it. Colours arrive as 0x00BBGGRR and are converted only at
// the pixels. System colours come from the application palette by way of kSysColors and serve
// edges, brushes and OLE colours alike.
constexpr QRgb ToQRgb(COLORREF c) {
  return 0xFF000000u | (static_cast<QRgb>(GetRValue(c)) << 16) | (static_cast<QRgb>(GetGValue(c)) << 8) |
         static_cast<QRgb>(GetBValue(c));
}
constexpr COLORREF FromQRgb(QRgb q) {
  return RGB(qRed(q), qGreen(q), qBlue(q));
}

// The length is passed explicitly, so the view needs no terminating null.
QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Solid horizontal run x0..x1 (inclusive) on row y, clipped.
void HLine(QImage& image, int x0, int x1, int y, QRgb color) {
  // The row is tested before scanLine, which accepts only rows inside the image.
  if (y < 0 || y >= image.height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, image.width() - 1);
  if (x0 > x1) return;
  auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
  std::fill(row + x0, row + x1 + 1, color);
}

// Both ends are inclusive and in device pixels, as in HLine; a range clipped to nothing leaves the
// loop without a pass.
void VLine(QImage& image, int x, int y0, int y1, QRgb color) {
  if (x < 0 || x >= image.width()) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, image.height() - 1);
  for (int y = y0; y <= y1; ++y) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = color;
}

// Holds system colour indices, not RGB values, so DrawLayer looks them up in the palette at
// drawing time.
struct LayerColors {
  int topLeft;
  int bottomRight;
};

// One edge layer from its raised and sunken bits; {-1, -1} when neither is set.
LayerColors LayerFor(bool raised, bool sunken, LayerColors raisedForm, LayerColors sunkenForm) {
  // For the outer layer with both bits set this gives COLOR_BTNSHADOW at the top-left and
  // COLOR_3DDKSHADOW at the bottom-right.
  if (raised && sunken) return {sunkenForm.topLeft, raisedForm.bottomRight};
  if (raised) return raisedForm;
  if (sunken) return sunkenForm;
  return {-1, -1};
}

void DrawLayer(QImage& image, const RECT& r, LayerColors colors, unsigned flags) {
  // Testing one member is enough, because LayerFor sets both to -1 together.
  if (colors.topLeft < 0) return;
  const QRgb tl = ToQRgb(GetSysColor(colors.topLeft));
  const QRgb br = ToQRgb(GetSysColor(colors.bottomRight));
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The top and left lines stop one pixel short of the far corner. In a rectangle 0,0,4,4 the top
  // line covers x 0 to 2 and the right line covers x 3 from y 0 to 3. Without BF_RIGHT or
  // BF_BOTTOM those corner pixels stay unpainted.
  if (flags & BF_TOP) HLine(image, r.left, r.right - 2, r.top, tl);
  if (flags & BF_LEFT) VLine(image, r.left, r.top, r.bottom - 2, tl);
  if (flags & BF_BOTTOM) HLine(image, r.left, r.right - 1, r.bottom - 1, br);
  if (flags & BF_RIGHT) VLine(image, r.right - 1, r.top, r.bottom - 1, br);
}

// Palette role standing for each system colour index; -1 where there is none.
struct SysEntry {
  int group;
  int role;
};
constexpr int kNone = -1;
// The position in the table is the colour index, so the order must match the SysColor values. The
// empty entry holds place 25, which SysColor skips; removing it would shift all later colours.
constexpr std::array<SysEntry, 31> kSysColors = {{
    {QPalette::Active, QPalette::Button},           // scroll bar
    {QPalette::Active, QPalette::Dark},             // desktop
    {QPalette::Active, QPalette::Highlight},        // active caption
    {QPalette::Active, QPalette::Mid},              // inactive caption
    {QPalette::Active, QPalette::Window},           // menu
    {QPalette::Active, QPalette::Base},             // window
    {QPalette::Active, QPalette::Shadow},           // window frame
    {QPalette::Active, QPalette::WindowText},       // menu text
    {QPalette::Active, QPalette::Text},             // window text
    {QPalette::Active, QPalette::HighlightedText},  // caption text
    {QPalette::Active, QPalette::Button},           // active border
    {QPalette::Active, QPalette::Button},           // inactive border
    {QPalette::Active, QPalette::Mid},              // application workspace
    {QPalette::Active, QPalette::Highlight},        // highlight
    {QPalette::Active, QPalette::HighlightedText},  // highlight text
    {QPalette::Active, QPalette::Button},           // button face
    {QPalette::Active, QPalette::Dark},             // button shadow
    {QPalette::Disabled, QPalette::Text},           // grey text
    {QPalette::Active, QPalette::ButtonText},       // button text
    {QPalette::Disabled, QPalette::WindowText},     // inactive caption text
    {QPalette::Active, QPalette::Light},            // button highlight
    {QPalette::Active, QPalette::Shadow},           // 3D dark shadow
    {QPalette::Active, QPalette::Midlight},         // 3D light
    {QPalette::Active, QPalette::ToolTipText},      // tooltip text
    {QPalette::Active, QPalette::ToolTipBase},      // tooltip background
    {kNone, kNone},
    {QPalette::Active, QPalette::Link},       // hot-tracked item
    {QPalette::Active, QPalette::Highlight},  // gradient of the active caption
    {QPalette::Active, QPalette::Mid},        // gradient of the inactive caption
    {QPalette::Active, QPalette::Highlight},  // menu highlight
    {QPalette::Active, QPalette::Window},     // menu bar
}};

// Splits at spaces, keeping each word's leading spaces with it.
QString WordEllipsis(const QString& text, const QFontMetrics& fm, int width) {
  static const QString dots = QStringLiteral("...");
  // Tries the longest prefix first: "open the file" gives "open the..." and then "open...".
  // Stopping at 0 keeps out a result of dots alone, and also a search from -1, which Qt takes as
  // the last character.
  for (qsizetype end = text.lastIndexOf(u' '); end > 0; end = text.lastIndexOf(u' ', end - 1)) {
    QString candidate = text.left(end) + dots;
    if (fm.horizontalAdvance(candidate) <= width) return candidate;
  }
  // Not even the first word fits: cut it by characters.
  for (qsizetype n = text.size() - 1; n > 0; --n) {
    QString candidate = text.left(n) + dots;
    if (fm.horizontalAdvance(candidate) <= width) return candidate;
  }
  // Returned even when the dots are wider than the box; the clip rectangle in DrawText then cuts
  // them.
  return dots;
}

}  // namespace

DeviceContext::DeviceContext(int width, int height, double scale) {
  Resize(width, height, scale);
}

void DeviceContext::Resize(int width, int height, double scale) {
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  // The scale must be set before the image is made, because Device reads m_scale. A scale of zero
  // or less becomes 1.
  m_scale = scale > 0 ? scale : 1;
  m_image = QImage(Device(m_width), Device(m_height), QImage::Format_RGB32);
  // With the ratio set, a QPainter on this image takes logical coordinates, which DrawText relies
  // on.
  m_image.setDevicePixelRatio(m_scale);
  m_image.fill(Qt::black);
}

void DeviceContext::SetImage(const QImage& image) {
  if (image.format() == QImage::Format_RGB32) {
    m_image = image.copy();
    // At ratio 1 the logical size equals the pixel count, so the ratio, m_width, m_height and
    // m_scale have to change together.
    m_image.setDevicePixelRatio(1);
    m_width = m_image.width();
    m_height = m_image.height();
    m_scale = 1;
    return;
  }
  // Resize supplies the black RGB32 surface that the painter then blends the image onto.
  Resize(image.width(), image.height());
  QPainter p(&m_image);
  p.drawImage(0, 0, image);
}

void DeviceContext::DrawOutlineDashDotDotInvert(int x1, int y1, int x2, int y2) {
  // The far edge is the last device pixel of its logical pixel: at scale 2, x from 3 to 5 becomes
  // 6 to 11.
  const int left = Device(std::min(x1, x2)), right = Device(std::max(x1, x2) + 1) - 1;
  const int top = Device(std::min(y1, y2)), bottom = Device(std::max(y1, y2) + 1) - 1;
  // Dash, dot, dot: 6 on, 2 off, 1 on, 2 off, 1 on, 2 off.
  static constexpr std::array<bool, 14> pattern = {true,  true, true,  true,  true, true,  false,
                                                   false, true, false, false, true, false, false};
  // One counter serves all four sides, so the pattern runs on around the corners.
  std::size_t step = 0;
  auto visit = [&](int x, int y) {
    // The step advances before the bounds are tested, so pixels outside the image still use up
    // their part of the pattern.
    if (pattern[step++ % pattern.size()] && x >= 0 && y >= 0 && x < m_image.width() && y < m_image.height()) {
      // Only the RGB bits flip, so drawing the same outline a second time restores the pixels.
      auto* px = reinterpret_cast<QRgb*>(m_image.scanLine(y)) + x;
      *px = 0xFF000000u | (~*px & 0x00FFFFFFu);
    }
  };
  // Each perimeter pixel once, clockwise from the top-left corner.
  for (int x = left; x <= right; ++x) visit(x, top);
  // With a single row, the way back along the bottom would invert the same pixels again and cancel
  // the line.
  if (bottom == top) return;
  for (int y = top + 1; y <= bottom; ++y) visit(right, y);
  // With a single column, the left side would likewise undo the right side.
  if (right == left) return;
  for (int x = right - 1; x >= left; --x) visit(x, bottom);
  for (int y = bottom - 1; y > top; --y) visit(left, y);
}

bool BitBlt(HDC dest, int x, int y, int cx, int cy, HDC src, int x1, int y1, std::uint32_t rop) {
  if (!dest || !src || rop != SRCCOPY) return false;
  const QImage* from = &src->Image();
  QImage copy;
  if (src == dest) {  // overlapping moves read the source as it was
    copy = src->Image().copy();
    from = &copy;
  }
  QImage& to = dest->Image();
  // Clip the block against both contexts, in logical pixels.
  int sx = x1, sy = y1, dx = x, dy = y, w = cx, h = cy;
  // Moves both starts together so that source and destination stay aligned. With a = -3, b = 10
  // and len = 8 the result is a = 0, b = 13 and len = 5. The length may end up zero or negative.
  auto clip = [&](int& a, int& b, int& len, int limitA, int limitB) {
    if (a < 0) {
      b -= a;
      len += a;
      a = 0;
    }
    if (b < 0) {
      a -= b;
      len += b;
      b = 0;
    }
    len = std::min({len, limitA - a, limitB - b});
  };
  clip(sx, dx, w, src->Width(), dest->Width());
  clip(sy, dy, h, src->Height(), dest->Height());
  // A block clipped away entirely counts as success.
  if (w <= 0 || h <= 0) return true;
  // Sizes are differences of converted edges, so neighbouring blocks meet without gap or overlap.
  // At scale 1.25, logical pixel 1 covers device pixels 1 and 2, while logical pixel 2 covers only
  // device pixel 3.
  const QRect source(src->Device(sx), src->Device(sy), src->Device(sx + w) - src->Device(sx),
                     src->Device(sy + h) - src->Device(sy));
  const QRect target(dest->Device(dx), dest->Device(dy), dest->Device(dx + w) - dest->Device(dx),
                     dest->Device(dy + h) - dest->Device(dy));
  if (src->Scale() != dest->Scale()) {
    // Another resolution: the block alone, scaled smoothly (its border pixels repeat, so
    // nothing from beside the block bleeds in).
    QImage block = from->copy(source);
    block.setDevicePixelRatio(1);
    // Smooth scaling may return another pixel format, and the row copy below needs four bytes per
    // pixel in RGB32 layout.
    block = block.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < target.height(); ++row)
      std::memcpy(reinterpret_cast<QRgb*>(to.scanLine(target.y() + row)) + target.x(),
                  block.constScanLine(row), sizeof(QRgb) * static_cast<std::size_t>(target.width()));
    return true;
  }
  // Even at equal scales, rounding can make the two sizes differ by a pixel, depending on
  // position; the smaller one keeps the copy inside both rectangles.
  const int rows = std::min(source.height(), target.height()),
            cols = std::min(source.width(), target.width());
  for (int row = 0; row < rows; ++row) {
    std::memcpy(reinterpret_cast<QRgb*>(to.scanLine(target.y() + row)) + target.x(),
                reinterpret_cast<const QRgb*>(from->constScanLine(source.y() + row)) + source.x(),
                sizeof(QRgb) * static_cast<std::size_t>(cols));
  }
  return true;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  if (x < 0 || y < 0 || x >= hdc->Width() || y >= hdc->Height()) return CLR_INVALID;
  // On a scaled context this reads the top-left device pixel of the logical pixel.
  return FromQRgb(reinterpret_cast<const QRgb*>(hdc->Image().constScanLine(hdc->Device(y)))[hdc->Device(x)]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= hdc->Width() || y >= hdc->Height()) return CLR_INVALID;
  // Fills the whole logical pixel: at scale 2, pixel (3, 4) covers columns 6 to 7 and rows 8 to 9.
  for (int dy = hdc->Device(y); dy < hdc->Device(y + 1); ++dy)
    HLine(hdc->Image(), hdc->Device(x), hdc->Device(x + 1) - 1, dy, ToQRgb(color));
  return color & 0x00FFFFFFu;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return std::exchange(hdc->m_textColor, color);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!hdc || !rect || !brush) return 0;
  const QRgb color = ToQRgb(brush->color);
  // HLine clips each row, so a rectangle partly outside is cut; an empty or reversed one paints
  // nothing and still returns 1.
  for (int y = hdc->Device(rect->top); y < hdc->Device(rect->bottom); ++y)
    HLine(hdc->Image(), hdc->Device(rect->left), hdc->Device(rect->right) - 1, y, color);
  return 1;
}

COLORREF GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(kSysColors.size())) return CLR_INVALID;
  const SysEntry e = kSysColors[index];
  if (e.role == kNone) return CLR_INVALID;
  // The palette is read on each call, so a changed application palette takes effect at once.
  const QPalette palette = QGuiApplication::palette();
  return FromQRgb(
      palette.color(static_cast<QPalette::ColorGroup>(e.group), static_cast<QPalette::ColorRole>(e.role))
          .rgb());
}

HBRUSH GetSysColorBrush(int index) {
  // The brushes are static and shared: callers must not delete them, and a later call with the
  // same index updates the colour behind a pointer handed out earlier.
  static std::array<Brush, kSysColors.size()> brushes;
  if (index < 0 || index >= static_cast<int>(brushes.size()) || kSysColors[index].role == kNone)
    return nullptr;
  brushes[index].color = GetSysColor(index);
  return &brushes[index];
}

bool DrawEdge(HDC hdc, RECT* rect, unsigned edge, unsigned flags) {
  if (!hdc || !rect) return false;
  QImage& image = hdc->Image();
  const LayerColors outer =
      LayerFor(edge & BDR_RAISEDOUTER, edge & BDR_SUNKENOUTER, {COLOR_3DLIGHT, COLOR_3DDKSHADOW},
               {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT});
  const LayerColors inner =
      LayerFor(edge & BDR_RAISEDINNER, edge & BDR_SUNKENINNER, {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
               {COLOR_3DDKSHADOW, COLOR_3DLIGHT});
  // Each layer is one device pixel wide, the inner one a device pixel inside the outer.
  const RECT device{hdc->Device(rect->left), hdc->Device(rect->top), hdc->Device(rect->right),
                    hdc->Device(rect->bottom)};
  DrawLayer(image, device, outer, flags);
  // The inner layer is inset even when the outer one is absent. If the inset leaves no area,
  // DrawLayer draws nothing.
  DrawLayer(image, {device.left + 1, device.top + 1, device.right - 1, device.bottom - 1}, inner, flags);
  return true;
}

int DrawText(HDC hdc, std::u16string_view text, RECT* rect, unsigned format) {
  if (!hdc || !rect) return 0;
  const QString qs = ToQString(text);
  const QFontMetrics fm(hdc->m_font);
  const int textH = fm.height();
  // Measuring uses the full text and returns before shortening, so DT_WORD_ELLIPSIS has no effect
  // here and the observer is not called.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + fm.horizontalAdvance(qs);
    rect->bottom = rect->top + textH;
    return textH;
  }
  const int boxW = rect->right - rect->left, boxH = rect->bottom - rect->top;
  QString shown = qs;
  if ((format & DT_WORD_ELLIPSIS) && fm.horizontalAdvance(qs) > boxW) shown = WordEllipsis(qs, fm, boxW);
  // Runs before the check for an empty rectangle, so such a call is reported although no pixel
  // changes.
  if (hdc->m_textObserver)
    hdc->m_textObserver(
        TextOp{std::u16string(text), shown.toStdU16String(), *rect, format, hdc->m_textColor});
  const int textW = fm.horizontalAdvance(shown);
  int x = rect->left;
  // In a box from 10 to 110, a text 40 wide starts at 10 + (100 - 40) / 2 = 40. A text wider than
  // the box starts left of it and is clipped on both sides.
  if (format & DT_CENTER)
    x = rect->left + (boxW - textW) / 2;
  else if (format & DT_RIGHT)
    x = rect->right - textW;
  int y = rect->top;
  if (format & DT_VCENTER)
    y = rect->top + (boxH - textH) / 2;
  else if (format & DT_BOTTOM)
    y = rect->bottom - textH;
  if (boxW <= 0 || boxH <= 0) return textH;
  QPainter p(&hdc->Image());
  p.setClipRect(rect->left, rect->top, boxW, boxH);
  p.setFont(hdc->m_font);
  p.setPen(QColor::fromRgb(ToQRgb(hdc->m_textColor)));
  // QPainter places text by its baseline, so the ascent is added to the top edge.
  p.drawText(x, y + fm.ascent(), shown);
  return textH;
}

HRESULT OleTranslateColor(OLE_COLOR color, void* palette, COLORREF* out) {
  // Unsigned bits keep the shift from copying the sign: 0x8000000F yields 0x80 as its top byte and
  // then index 15, the button face.
  const auto bits = static_cast<std::uint32_t>(color);
  COLORREF result = CLR_INVALID;
  switch (bits >> 24) {
    case 0x00: result = bits; break;                      // RGB
    case 0x02: result = bits & 0x00FFFFFFu; break;        // palette-relative RGB
    case 0x80: result = GetSysColor(bits & 0xFF); break;  // system colour
    default: break;  // palette indices need a palette; others are no colour at all
  }
  (void)palette;
  // A system reference must have its two middle bytes clear, so 0x80000105 fails although index 5
  // exists. On failure *out keeps its value; a null out merely checks the colour.
  if (result == CLR_INVALID || (bits >> 24 == 0x80 && (bits & 0x00FFFF00u))) return E_INVALIDARG;
  if (out) *out = result;
  return S_OK;
}

int CInt(double value) {
  // nearbyint follows the current rounding mode, by default to nearest even: 2.5 gives 2 and 3.5
  // gives 4. The rounded value must fit an int, or the cast is undefined.
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace vessa
