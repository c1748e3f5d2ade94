// The property store and its text form.
#include "platform/forms/PropertyBag.h"

#include <QByteArray>
#include <charconv>
#include <limits>

#include "platform/Compiler.h"
#include "text/Hex.h"
#include "text/Utf.h"

namespace vessa {

namespace {

// Turns property bags into text and back, one "key = value" line per entry, with "[name]" lines
// opening sections. Reading goes through ForEachLine, which hands lines to callbacks; ParseEntry
// splits off the key and ParseValue picks the type from the value's first character or word.
// Writing goes through EntriesToText and AppendValue. Parse errors travel as plain strings, and
// ForEachLine adds the line number. SameValue decides when two values count as equal, which
// WriteProperty uses to leave out defaults.
char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Only A to Z are folded, so keys that differ in the case of a letter such as "Ä" stay separate.
bool SameKey(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The whole text must be a number: surrounding blanks, trailing characters and values outside 32
// bits all give nullopt, so 2147483648 is refused in decimal.
std::optional<std::int32_t> ParseLong(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::uint32_t bits = 0;
    if (s.size() > 10) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), bits, 16);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    // Hex digits give the bit pattern, not a magnitude: 0xFFFFFFFF becomes -1 and 0x80000000 the
    // lowest value. The length limit above allows eight digits after the prefix.
    return static_cast<std::int32_t>(bits);
  }
  // from_chars reads a minus sign but not a plus.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A quoted text at the start of s; advances s past the closing quote.
std::variant<std::u16string, std::string> ParseQuoted(std::string_view& s) {
  std::u16string out;
  // The caller has already seen the opening quote, so scanning starts at 1. run marks where the
  // text not yet copied begins; copying whole runs keeps multi-byte UTF-8 sequences together for
  // ToUtf16. The bytes of such a sequence can never look like a quote or a backslash.
  std::size_t i = 1, run = 1;
  auto flush = [&](std::size_t to) { out += ToUtf16(s.substr(run, to - run)); };
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      flush(i);
      s.remove_prefix(i + 1);
      return out;
    }
    if (c != '\\') continue;
    flush(i);
    // A backslash as the last character leaves the loop and is reported as a missing closing
    // quote.
    if (i + 1 >= s.size()) break;
    const char e = s[++i];
    switch (e) {
      case '"': out += u'"'; break;
      case '\\': out += u'\\'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'u': {
        std::uint16_t unit = 0;
        // i stands on the "u" here, so the four digits are at i + 1 to i + 4 and the last of them
        // must still lie inside s.
        if (i + 4 >= s.size()) return std::string("\\u needs four hex digits");
        auto [end, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 5, unit, 16);
        if (ec != std::errc() || end != s.data() + i + 5) return std::string("\\u needs four hex digits");
        // Each escape gives one UTF-16 unit and surrogates are not checked, so the lone halves
        // that AppendQuoted escapes come back unchanged.
        out += static_cast<char16_t>(unit);
        // This stops on the last digit; the loop's own increment and run = i + 1 then both move
        // past it.
        i += 4;
        break;
      }
      default: return std::string("unknown escape \\") + e;
    }
    run = i + 1;
  }
  return std::string("text without its closing quote");
}

std::variant<PropertyValue, std::string> ParseFont(std::string_view rest) {
  rest = Trim(rest);
  if (rest.empty() || rest.front() != '"') return std::string("font needs a quoted face name");
  // ParseQuoted moves rest past the closing quote, leaving the size and the style words.
  auto name = ParseQuoted(rest);
  if (auto* error = std::get_if<std::string>(&name)) return *error;
  auto font = std::make_shared<StdFont>();
  font->Name = std::get<std::u16string>(name);
  rest = Trim(rest);
  const std::size_t sizeEnd = std::min(rest.find_first_of(" \t"), rest.size());
  double size = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + sizeEnd, size);
  // Written as a negated range so that NaN, which from_chars can read from "nan", is refused too.
  // sizeEnd is 0 when nothing follows the name.
  if (sizeEnd == 0 || ec != std::errc() || end != rest.data() + sizeEnd || !(size > 0 && size < 1000))
    return std::string("font needs a size in points after the name");
  font->Size = size;
  rest = Trim(rest.substr(sizeEnd));
  while (!rest.empty()) {
    const std::size_t wordEnd = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string_view word = rest.substr(0, wordEnd);
    if (SameWord(word, "bold"))
      font->Bold = true;
    else if (SameWord(word, "italic"))
      font->Italic = true;
    else if (SameWord(word, "underline"))
      font->Underline = true;
    else if (SameWord(word, "strikethrough"))
      font->Strikethrough = true;
    else
      return "unknown font style \"" + std::string(word) + "\"";
    rest = Trim(rest.substr(wordEnd));
  }
  return PropertyValue(font);
}

std::variant<PropertyValue, std::string> ParsePicture(std::string_view rest) {
  rest = Trim(rest);
  auto decoded = QByteArray::fromBase64Encoding(QByteArray(rest.data(), static_cast<qsizetype>(rest.size())),
                                                QByteArray::AbortOnBase64DecodingErrors);
  // Empty input decodes without an error, so it needs its own test.
  if (!decoded || rest.empty()) return std::string("picture needs its data in base64");
  auto picture = StdPicture::FromData(
      std::string(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size())));
  if (auto* error = std::get_if<std::string>(&picture)) return "picture: " + *error;
  return PropertyValue(std::get<PicturePtr>(picture));
}

std::variant<PropertyValue, std::string> ParseValue(std::string_view s) {
  if (s.empty()) return std::string("missing value after '='");
  if (s.front() == '"') {
    auto text = ParseQuoted(s);
    if (auto* error = std::get_if<std::string>(&text)) return *error;
    // ParseQuoted has advanced s, so what remains here is whatever followed the text; only blanks
    // may.
    if (!Trim(s).empty()) return std::string("unexpected text after the closing quote");
    return PropertyValue(std::get<std::u16string>(text));
  }
  const std::size_t wordEnd = std::min(s.find_first_of(" \t"), s.size());
  const std::string_view word = s.substr(0, wordEnd);
  // Fonts and pictures are tested before the single-word values because they carry further words.
  // A bare "font" therefore gets ParseFont's more exact message.
  if (SameWord(word, "font")) return ParseFont(s.substr(wordEnd));
  if (SameWord(word, "picture")) return ParsePicture(s.substr(wordEnd));
  // These values must be the whole of s: "5 6" is reported as unknown instead of being read as 5.
  if (wordEnd == s.size()) {
    if (SameWord(word, "true")) return PropertyValue(true);
    if (SameWord(word, "false")) return PropertyValue(false);
    if (SameWord(word, "nothing")) return PropertyValue();
    if (auto n = ParseLong(word)) return PropertyValue(*n);
  }
  return "unknown value \"" + std::string(s) + "\"";
}

// Parses "key = value" into the bag; returns an error message or "".
std::string ParseEntry(std::string_view line, PropertyBag& bag) {
  std::size_t k = 0;
  while (k < line.size() && IsKeyChar(line[k])) ++k;
  if (k == 0) return "expected a key";
  const std::string_view key = line.substr(0, k);
  std::string_view rest = Trim(line.substr(k));
  if (rest.empty() || rest.front() != '=') return "expected '=' after \"" + std::string(key) + "\"";
  auto value = ParseValue(Trim(rest.substr(1)));
  if (auto* error = std::get_if<std::string>(&value)) return *error;
  // Set replaces an entry with the same key, so when a key is repeated the last value wins, in the
  // place and spelling of the first.
  bag.Set(ToUtf16(key), std::move(std::get<PropertyValue>(value)));
  return {};
}

void AppendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  std::size_t run = 0;
  auto flush = [&](std::size_t to) { out += ToUtf8(text.substr(run, to - run)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    const bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (paired) {
      ++i;
      continue;
    }
    const char* escape = c == u'"'    ? "\\\""
                         : c == u'\\' ? "\\\\"
                         : c == u'\n' ? "\\n"
                         : c == u'\r' ? "\\r"
                         : c == u'\t' ? "\\t"
                                      : nullptr;
    // What gets past this line is a named escape, a control character, DEL or a lone surrogate.
    // Escaping line breaks matters most: ForEachLine splits at every newline, so a raw one would
    // cut the entry in two.
    if (!escape && c >= 0x20 && c != 0x7F && !high && !low) continue;
    flush(i);
    if (escape) {
      out += escape;
    } else {
      out += "\\u";
      AppendHex<4>(out, c, HexCase::Upper);
    }
    run = i + 1;
  }
  flush(text.size());
  out += '"';
}

void AppendValue(std::string& out, const PropertyValue& value) {
  if (auto* n = std::get_if<std::int32_t>(&value)) {
    out += std::to_string(*n);
  } else if (auto* b = std::get_if<bool>(&value)) {
    out += *b ? "True" : "False";
  } else if (auto* t = std::get_if<std::u16string>(&value)) {
    AppendQuoted(out, *t);
  } else if (auto* f = std::get_if<FontPtr>(&value); f && *f) {
    out += "font ";
    AppendQuoted(out, (*f)->Name);
    char size[32];
    // Without a precision, to_chars writes the shortest digits that read back as the same number,
    // and with a point whatever the locale.
    auto [end, ec] = std::to_chars(size, size + sizeof size, (*f)->Size);
    out += ' ';
    out.append(size, ec == std::errc() ? end : size);
    if ((*f)->Bold) out += " bold";
    if ((*f)->Italic) out += " italic";
    if ((*f)->Underline) out += " underline";
    if ((*f)->Strikethrough) out += " strikethrough";
  } else if (auto* p = std::get_if<PicturePtr>(&value); p && IsSet(*p)) {
    const std::string& data = (*p)->Data();
    out += "picture ";
    out += QByteArray(data.data(), static_cast<qsizetype>(data.size())).toBase64().toStdString();
  } else {
    // An unset picture or a null font also ends here, so its type is not kept in the text.
    out += "Nothing";
  }
}

std::string EntriesToText(const PropertyBag& bag) {
  std::string out;
  for (const auto& entry : bag.Entries()) {
    out += ToUtf8(entry.Key);
    out += " = ";
    AppendValue(out, entry.Value);
    out += '\n';
  }
  return out;
}

// Walks the lines; onHeader gets the name of a "[name]" line, onEntry the rest.
template <typename Header, typename Body>
std::optional<ParseError> ForEachLine(std::string_view text, Header onHeader, Body onEntry) {
  int number = 0;
  while (!text.empty()) {
    // Without a newline find gives npos, which is cut to the length, and the clamp when removing
    // does the same. For "a\nb" the first turn removes two characters and the second the remaining
    // one.
    const std::size_t eol = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(text.substr(0, eol));
    text.remove_prefix(std::min(eol + 1, text.size()));
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // text.
    ++number;
    // A "#" starts a comment only as the first character of a trimmed line; after a value it
    // belongs to the value.
    if (line.empty() || line.front() == '#') continue;
    std::string error;
    if (line.front() == '[') {
      // "[]" names a section without a name, which is how such a section is written.
      if (line.back() != ']' || line.size() < 2)
        error = "a section header is \"[name]\"";
      else
        error = onHeader(Trim(line.substr(1, line.size() - 2)));
    } else {
      error = onEntry(line);
    }
    // The first error ends the walk. Callbacks report success with an empty string.
    if (!error.empty()) return ParseError{number, std::move(error)};
  }
  return std::nullopt;
}

}  // namespace

bool SameValue(const PropertyValue& a, const PropertyValue& b) {
  auto number = [](const PropertyValue& v) -> std::optional<std::int64_t> {
    if (auto* n = std::get_if<std::int32_t>(&v)) return *n;
    // True counts as -1, so it equals the number -1 but not 1. AsLong uses the same value.
    if (auto* t = std::get_if<bool>(&v)) return *t ? -1 : 0;
    return std::nullopt;
  };
  // If just one side is a number or Boolean the values differ; text is not converted, so "5" and 5
  // are not the same.
  if (auto na = number(a), nb = number(b); na || nb) return na && nb && *na == *nb;
  auto picture = [](const PropertyValue& v) -> std::optional<PicturePtr> {
    if (auto* p = std::get_if<PicturePtr>(&v)) return *p;
    // Nothing stands for an unset picture here, so the two compare equal.
    if (std::holds_alternative<std::monostate>(v)) return PicturePtr();
    return std::nullopt;
  };
  if (std::holds_alternative<PicturePtr>(a) || std::holds_alternative<PicturePtr>(b)) {
    auto pa = picture(a), pb = picture(b);
    if (!pa || !pb) return false;
    if (!IsSet(*pa) || !IsSet(*pb)) return IsSet(*pa) == IsSet(*pb);
    // The pointer test saves comparing the bytes when both sides share one picture.
    return *pa == *pb || (*pa)->Data() == (*pb)->Data();
  }
  if (auto* fa = std::get_if<FontPtr>(&a)) {
    auto* fb = std::get_if<FontPtr>(&b);
    if (!fb) return false;
    if (!*fa || !*fb) return !*fa && !*fb;
    return *fa == *fb || (*fa)->SameAs(**fb);
  }
  // Text and Nothing are compared here. A font in b alone also arrives here and compares unequal,
  // since the two variants hold different types.
  return a == b;
}

std::optional<std::int32_t> AsLong(const PropertyValue& v) {
  if (auto* n = std::get_if<std::int32_t>(&v)) return *n;
  if (auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  // The text is not trimmed, so " 5" gives nullopt.
  if (auto* t = std::get_if<std::u16string>(&v)) return ParseLong(ToUtf8(*t));
  return std::nullopt;
}

std::optional<std::int16_t> AsInteger(const PropertyValue& v) {
  auto n = AsLong(v);
  // The range is checked before narrowing: 40000 gives nullopt, where the cast alone would yield
  // -25536.
  if (!n || *n < std::numeric_limits<std::int16_t>::min() || *n > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(*n);
}

std::optional<bool> AsBool(const PropertyValue& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* n = std::get_if<std::int32_t>(&v)) return *n != 0;
  if (auto* t = std::get_if<std::u16string>(&v)) {
    const std::string s = ToUtf8(*t);
    if (SameWord(s, "true")) return true;
    if (SameWord(s, "false")) return false;
    // Numbers in text count as well, so "0" is false and "0x10" is true.
    if (auto n = ParseLong(s)) return *n != 0;
  }
  return std::nullopt;
}

std::optional<std::u16string> AsText(const PropertyValue& v) {
  if (auto* t = std::get_if<std::u16string>(&v)) return *t;
  if (auto* n = std::get_if<std::int32_t>(&v)) return ToUtf16(std::to_string(*n));
  if (auto* b = std::get_if<bool>(&v)) return std::u16string(*b ? u"True" : u"False");
  return std::nullopt;
}

FontPtr AsFont(const PropertyValue& v) {
  auto* f = std::get_if<FontPtr>(&v);
  // Null means either another type or a stored null font; the caller cannot tell which.
  return f ? *f : nullptr;
}

PicturePtr AsPicture(const PropertyValue& v) {
  auto* p = std::get_if<PicturePtr>(&v);
  return p ? *p : nullptr;
}

// The result points into m_entries, so it holds only until the bag is next changed.
const PropertyBag::Entry* PropertyBag::Find(std::u16string_view key) const {
  for (const auto& entry : m_entries)
    if (SameKey(entry.Key, key)) return &entry;
  return nullptr;
}

PropertyValue PropertyBag::ReadProperty(std::u16string_view key, const PropertyValue& defaultValue) const {
  const Entry* entry = Find(key);
  // The default covers a missing key only; an entry that holds Nothing is returned as Nothing.
  return entry ? entry->Value : defaultValue;
}

void PropertyBag::Set(std::u16string_view key, PropertyValue value) {
  for (auto& entry : m_entries) {
    if (SameKey(entry.Key, key)) {
      entry.Value = std::move(value);
      return;
    }
  }
  m_entries.push_back({std::u16string(key), std::move(value)});
}

void PropertyBag::WriteProperty(std::u16string_view key, const PropertyValue& value,
                                const PropertyValue& defaultValue) {
  if (!SameValue(value, defaultValue)) {
    Set(key, value);
    return;
  }
  // Writing a default removes an earlier entry. Otherwise the old value would remain and
  // ReadProperty would return it instead of the default.
  std::erase_if(m_entries, [&](const Entry& e) { return SameKey(e.Key, key); });
}

std::string PropertyBag::ToText() const {
  return EntriesToText(*this);
}

std::variant<PropertyBag, ParseError> PropertyBag::FromText(std::string_view text) {
  PropertyBag bag;
  auto error = ForEachLine(
      text,
      [](std::string_view) { return std::string("a section header where one control's entries belong"); },
      [&](std::string_view line) { return ParseEntry(line, bag); });
  // On an error the entries read so far are discarded with the bag.
  if (error) return *error;
  return bag;
}

std::variant<std::vector<PropertySection>, ParseError> ParsePropertySections(std::string_view text) {
  std::vector<PropertySection> sections;
  auto error = ForEachLine(
      text,
      [&](std::string_view name) {
        // Names are not compared, so a repeated header opens another section with the same name,
        // and the order of the text is kept.
        sections.push_back({ToUtf16(name), {}});
        return std::string();
      },
      [&](std::string_view line) {
        // Entries ahead of any header go into a section without a name, made when the first of
        // them arrives.
        if (sections.empty()) sections.push_back({});
        return ParseEntry(line, sections.back().Bag);
      });
  if (error) return *error;
  return sections;
}

// An unnamed section after the first always gets "[]", as its entries would otherwise be read back
// into the section before it.
std::string PropertySectionsToText(const std::vector<PropertySection>& sections) {
  std::string out;
  for (const auto& section : sections) {
    // Entries before the first header read back as an unnamed section; an unnamed one
    // without entries needs its header to be read back at all.
    VESSA_GCC_FALSE_RESTRICT_BEGIN
    if (!section.Name.empty() || &section != &sections.front() || section.Bag.Empty())
      out += "[" + ToUtf8(section.Name) + "]\n";
    VESSA_GCC_FALSE_RESTRICT_END
    out += EntriesToText(section.Bag);
  }
  return out;
}

}  // namespace vessa
