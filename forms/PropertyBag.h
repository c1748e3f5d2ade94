// The property store of the user-control host: keyed values with defaults, matched without
// regard to letter case, and the text form in which a window's definition keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "forms/Picture.h"

namespace vessa {

/// A stored value: empty, a 32-bit integer, a truth value, a text, a font or a picture.
using PropertyValue = std::variant<std::monostate, std::int32_t, bool, std::u16string, FontPtr, PicturePtr>;

/// Whether two values count as equal when deciding to omit an entry: numbers and truth
/// values compare as numbers (true is -1), fonts by face, size and styles, pictures by
/// object or by image data, and an unset picture equals an empty value.
bool SameValue(const PropertyValue& a, const PropertyValue& b);

/// Conversions for reading; nullopt when the value does not convert.
std::optional<std::int32_t> AsLong(const PropertyValue& v);     ///< integer, truth (-1/0) or numeric text
std::optional<std::int16_t> AsInteger(const PropertyValue& v);  ///< as AsLong, within 16 bits
std::optional<bool> AsBool(const PropertyValue& v);  ///< truth, integer (non-zero is true), "True"/"False"
std::optional<std::u16string> AsText(const PropertyValue& v);  ///< text, or a number/truth as text
FontPtr AsFont(const PropertyValue& v);                        ///< null unless a font
PicturePtr AsPicture(const PropertyValue& v);                  ///< null unless a picture

struct ParseError {
  int Line = 0;
  std::string Message;
  std::string ToString() const { return "line " + std::to_string(Line) + ": " + Message; }
};

/// The property store of one control instance.
///
/// Text form (UTF-8), one entry a line, in the order of writing:
///
///     caption = "Read"              text in double quotes; escapes \" \\ \n \r \t \uXXXX
///     alignment = 2                 32-bit integer, decimal or 0x hex (0x80000012)
///     enabled = False               truth value, True or False in any letter case
///     font = font "DejaVu Sans" 9 bold italic underline strikethrough
///                                   face, size in points ("." decimal point), styles
///     picture = picture iVBORw0K... the PNG or BMP file's bytes in base64
///     skinpicture = Nothing         empty
///     # a comment; blank lines are ignored
///
/// Keys are letters, digits and '_' and match without regard to case; a later entry
/// with the same key replaces the earlier one. A definition holding several controls
/// gives each its own section headed "[name]" (ParsePropertySections).
class PropertyBag {
 public:
  struct Entry {
    std::u16string Key;
    PropertyValue Value;
  };

  /// The stored value of the key, or defaultValue when the key is absent.
  PropertyValue ReadProperty(std::u16string_view key, const PropertyValue& defaultValue = {}) const;
  /// Stores the value, or removes the entry when the value equals its default.
  void WriteProperty(std::u16string_view key, const PropertyValue& value,
                     const PropertyValue& defaultValue = {});

  /// Stores the value whatever its default, replacing an entry with the same key.
  void Set(std::u16string_view key, PropertyValue value);

  bool Contains(std::u16string_view key) const { return Find(key) != nullptr; }
  const std::vector<Entry>& Entries() const { return m_entries; }
  bool Empty() const { return m_entries.empty(); }

  /// The text form; FromText(ToText()) gives back equal entries.
  std::string ToText() const;
  static std::variant<PropertyBag, ParseError> FromText(std::string_view text);

 private:
  const Entry* Find(std::u16string_view key) const;

  std::vector<Entry> m_entries;
};

/// One control's entries in a definition of several.
struct PropertySection {
  std::u16string Name;
  PropertyBag Bag;
};

/// Parses "[name]" sections; entries before the first header go to a section named "".
std::variant<std::vector<PropertySection>, ParseError> ParsePropertySections(std::string_view text);
std::string PropertySectionsToText(const std::vector<PropertySection>& sections);

}  // namespace vessa
