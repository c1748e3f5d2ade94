// Picture and font objects of the forms layer, and the picture holder that keeps a picture
// beside a private image that can be processed and rebuilt.
#pragma once

#include <QFont>
#include <QImage>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "forms/Gdi.h"

namespace vessa {

/// A picture object: the encoded image data (PNG or BMP) as it was loaded, and the decoded
/// image. Shared by reference, like the platform's picture objects.
class StdPicture {
 public:
  /// Decodes PNG or BMP data; any other format, or data that does not decode, fails.
  static std::variant<std::shared_ptr<StdPicture>, std::string> FromData(std::string data);
  /// Reads a PNG or BMP file.
  static std::variant<std::shared_ptr<StdPicture>, std::string> LoadPicture(const std::string& path);
  /// A picture made from an image (stored as PNG).
  static std::shared_ptr<StdPicture> FromImage(const QImage& image);

  /// Non-zero for a picture with an image.
  std::uintptr_t Handle() const { return m_image.isNull() ? 0 : reinterpret_cast<std::uintptr_t>(this); }
  const QImage& Image() const { return m_image; }
  const std::string& Data() const { return m_data; }
  int Width() const { return m_image.width(); }
  int Height() const { return m_image.height(); }

 private:
  std::string m_data;
  QImage m_image;
};
using PicturePtr = std::shared_ptr<StdPicture>;

/// True when the picture is set (non-zero handle).
inline bool IsSet(const PicturePtr& picture) {
  return picture && picture->Handle() != 0;
}

/// A font object: face name, size in points and the four styles.
class StdFont {
 public:
  std::u16string Name = u"DejaVu Sans";
  double Size = 9;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;

  static std::shared_ptr<StdFont> FromQFont(const QFont& font);
  QFont ToQFont() const;
  /// Same face (without regard to case), size and styles.
  bool SameAs(const StdFont& other) const;
};
using FontPtr = std::shared_ptr<StdFont>;

/// A hidden picture holder: its assigned picture and an image of its own that starts as a
/// copy of the picture over a black background. The holder sizes itself to a set picture
/// and keeps its size when an empty picture is assigned.
class PictureHolder {
 public:
  PictureHolder(int width, int height) : m_dc(width, height) {}

  /// Assigns the picture object itself (no copy) and rebuilds the image from it.
  void SetPicture(PicturePtr picture);
  const PicturePtr& Picture() const { return m_picture; }
  bool HasPicture() const { return IsSet(m_picture); }

  /// Rebuilds the image from the picture, dropping every change made to it.
  void Rebuild();

  HDC hDC() { return &m_dc; }
  const QImage& Image() const { return m_dc.Image(); }
  int ScaleWidth() const { return m_dc.Width(); }
  int ScaleHeight() const { return m_dc.Height(); }

 private:
  PicturePtr m_picture;
  DeviceContext m_dc;
};

}  // namespace vessa
