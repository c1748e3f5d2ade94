// Picture and font objects and the picture holder.
#include "forms/Picture.h"

#include <QBuffer>
#include <QString>
#include <fstream>
#include <iterator>

namespace vessa {

namespace {

// Turns PNG or BMP bytes into shared picture objects, converts fonts to and from QFont, and
// refills the holder's private image. File loading runs through FromData, which picks the format
// from the leading bytes and gives back either a picture or an error text. FromImage goes the
// other way, encoding an image as PNG so that its picture carries data too.
const char* FormatOf(const std::string& data) {
  static constexpr char png[] = "\x89PNG\r\n\x1a\n";
  if (data.size() >= 8 && data.compare(0, 8, png, 8) == 0) return "PNG";
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return "BMP";
  return nullptr;
}

}  // namespace

std::variant<PicturePtr, std::string> StdPicture::FromData(std::string data) {
  const char* format = FormatOf(data);
  if (!format) return std::string("not a PNG or BMP picture");
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()),
                          format) ||
      image.isNull())
    return std::string("the ") + format + " data does not decode";
  auto picture = std::make_shared<StdPicture>();
  // The bytes may move only now, because the decoder above read them in place.
  picture->m_data = std::move(data);
  picture->m_image = std::move(image);
  return picture;
}

std::variant<PicturePtr, std::string> StdPicture::LoadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot open";
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto result = FromData(std::move(data));
  // The path goes in front of the reason, as in "a.bmp: the BMP data does not decode".
  if (auto* error = std::get_if<std::string>(&result)) return path + ": " + *error;
  return result;
}

PicturePtr StdPicture::FromImage(const QImage& image) {
  auto picture = std::make_shared<StdPicture>();
  picture->m_image = image;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  picture->m_data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return picture;
}

FontPtr StdFont::FromQFont(const QFont& font) {
  auto f = std::make_shared<StdFont>();
  f->Name = font.family().toStdU16String();
  // Qt reports -1 here for a font sized in pixels; such a font becomes 9 points.
  f->Size = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
  f->Bold = font.bold();
  f->Italic = font.italic();
  f->Underline = font.underline();
  f->Strikethrough = font.strikeOut();
  return f;
}

QFont StdFont::ToQFont() const {
  QFont font(QString::fromStdU16String(Name));
  font.setPointSizeF(Size > 0 ? Size : 9);
  font.setBold(Bold);
  font.setItalic(Italic);
  font.setUnderline(Underline);
  font.setStrikeOut(Strikethrough);
  return font;
}

// Sizes compare as stored: 0 and 9 differ here, although ToQFont turns both into 9 points.
bool StdFont::SameAs(const StdFont& other) const {
  return QString::fromStdU16String(Name).compare(QString::fromStdU16String(other.Name),
                                                 Qt::CaseInsensitive) == 0 &&
         Size == other.Size && Bold == other.Bold && Italic == other.Italic && Underline == other.Underline &&
         Strikethrough == other.Strikethrough;
}

void PictureHolder::SetPicture(PicturePtr picture) {
  m_picture = std::move(picture);
  Rebuild();
}

void PictureHolder::Rebuild() {
  // A null pointer and a picture without an image both take the black branch.
  if (IsSet(m_picture)) {
    m_dc.SetImage(m_picture->Image());
  } else {
    m_dc.Image().fill(Qt::black);
  }
}

}  // namespace vessa
