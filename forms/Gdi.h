// GDI-shaped drawing over QImage/QPainter: device contexts, blits, pixels, fills, classic
// 3D edges, text, and the colour resolution that maps system-colour references to RGB.
#pragma once

#include <QFont>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vessa {

using COLORREF = std::uint32_t;  ///< 0x00BBGGRR
using OLE_COLOR = std::int32_t;  ///< RGB, or a system-colour reference 0x800000nn
using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;  ///< GetPixel outside the image

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
  return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

/// System colour indices (the low byte of a system-colour reference).
enum SysColor : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30,
};
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;

/// Raster operation of BitBlt: plain copy.
constexpr std::uint32_t SRCCOPY = 0x00CC0020u;

/// DrawEdge edge bits and border flags.
enum : unsigned {
  BDR_RAISEDOUTER = 0x1,
  BDR_SUNKENOUTER = 0x2,
  BDR_RAISEDINNER = 0x4,
  BDR_SUNKENINNER = 0x8,
  EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
  EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
  BF_LEFT = 0x1,
  BF_TOP = 0x2,
  BF_RIGHT = 0x4,
  BF_BOTTOM = 0x8,
  BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
};

/// DrawText format flags.
enum : unsigned {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_SINGLELINE = 0x20,
  DT_CALCRECT = 0x400,
  DT_WORD_ELLIPSIS = 0x40000,
};

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

/// A solid brush; GetSysColorBrush hands out one per system colour.
struct Brush {
  COLORREF color = 0;
};
using HBRUSH = const Brush*;

/// One DrawText call as a device context reports it to an observer (tests, tools).
struct TextOp {
  std::u16string text;
  std::u16string shown;  ///< the text as drawn, after any shortening
  RECT rect;
  unsigned format = 0;
  COLORREF color = 0;
};

/// A device context: an RGB32 image it owns, a font, a text colour and a transparent text
/// background. Drawing outside the image is clipped.
///
/// Coordinates are logical pixels. A context made at a scale (a device pixel ratio) holds
/// an image of that many device pixels per logical pixel: fills and pixels cover whole
/// logical pixels, text is drawn at the device resolution, edges are lines one device
/// pixel wide, and a block copied from a context of another scale is scaled smoothly.
class DeviceContext {
 public:
  DeviceContext() = default;
  DeviceContext(int width, int height, double scale = 1);

  /// Reallocates the image at the new size and scale, black.
  void Resize(int width, int height, double scale = 1);
  /// Replaces the image (converted to RGB32, transparent parts over black); scale 1.
  void SetImage(const QImage& image);

  /// Logical size.
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  double Scale() const { return m_scale; }
  /// The device image (its device pixel ratio is the scale).
  QImage& Image() { return m_image; }
  const QImage& Image() const { return m_image; }
  /// A logical coordinate in device pixels.
  int Device(int logical) const {
    return m_scale == 1 ? logical : static_cast<int>(std::lround(logical * m_scale));
  }

  void SetFont(const QFont& font) { m_font = font; }
  const QFont& Font() const { return m_font; }
  COLORREF TextColor() const { return m_textColor; }

  /// An observer that sees every DrawText that draws (not the measuring ones).
  void SetTextObserver(std::function<void(const TextOp&)> observer) { m_textObserver = std::move(observer); }

  /// Rectangle outline between two corners (both included) in line style dash-dot-dot and
  /// raster mode invert: each pixel under a pen dash or dot is inverted, the rest is kept.
  /// The pattern runs along the device pixels of the outline.
  void DrawOutlineDashDotDotInvert(int x1, int y1, int x2, int y2);

 private:
  friend COLORREF SetTextColor(DeviceContext* hdc, COLORREF color);
  friend int DrawText(DeviceContext* hdc, std::u16string_view text, RECT* rect, unsigned format);

  QImage m_image;
  int m_width = 0;
  int m_height = 0;
  double m_scale = 1;
  QFont m_font;
  COLORREF m_textColor = 0;
  std::function<void(const TextOp&)> m_textObserver;
};
using HDC = DeviceContext*;

/// Copies a cx by cy block; only SRCCOPY is supported (other codes copy nothing and fail).
/// Parts of the source rectangle outside the source image leave the destination unchanged.
bool BitBlt(HDC dest, int x, int y, int cx, int cy, HDC src, int x1, int y1, std::uint32_t rop);
/// The pixel's colour, CLR_INVALID outside the image.
COLORREF GetPixel(HDC hdc, int x, int y);
/// Writes the colour's RGB part; returns the colour written, or CLR_INVALID outside the image.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
/// Sets the text colour; returns the previous one.
COLORREF SetTextColor(HDC hdc, COLORREF color);
/// Fills left..right-1, top..bottom-1 with the brush's colour.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);

/// The RGB value of a system colour, from the application palette; CLR_INVALID for an
/// index without a colour.
COLORREF GetSysColor(int index);
/// A brush of a system colour (valid until the next call with the same index).
HBRUSH GetSysColorBrush(int index);

/// Draws the classic 3D edge: the outer layer on the rectangle's border, the inner one a
/// pixel inside it. A raised layer is light at the top-left and dark at the bottom-right,
/// a sunken one the other way round; the top-right and bottom-left corner pixels belong
/// to the bottom-right lines. Outer raised: 3D light / dark shadow; outer sunken: shadow /
/// highlight; inner raised: highlight / shadow; inner sunken: dark shadow / 3D light.
/// A layer with both its bits set takes its top-left colour from the sunken form and its
/// bottom-right colour from the raised form. Only the BF_ side flags are honoured.
bool DrawEdge(HDC hdc, RECT* rect, unsigned edge, unsigned flags);

/// Draws one line of text (DT_SINGLELINE is implied) in the context's font and text colour
/// with a transparent background, aligned by DT_LEFT / DT_CENTER / DT_RIGHT and, with
/// DT_VCENTER, centred vertically. DT_WORD_ELLIPSIS shortens a text wider than the
/// rectangle at a word and appends "...". DT_CALCRECT draws nothing and sets the
/// rectangle's right and bottom to fit the text. Returns the text height.
int DrawText(HDC hdc, std::u16string_view text, RECT* rect, unsigned format);

/// Resolves an OLE colour without a palette: plain RGB values and system-colour references
/// with a known index succeed; everything else fails with E_INVALIDARG.
HRESULT OleTranslateColor(OLE_COLOR color, void* palette, COLORREF* out);

/// The nearest integer, an exact half to the even neighbour.
int CInt(double value);

}  // namespace vessa
