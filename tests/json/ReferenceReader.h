// A slow reader of lenient JSON written straight from the rules of the format, one
// character at a time and nothing clever, to hold the fast parser against: the same
// tree and the same error text for every input (tests and the differential fuzz
// target). Where the rules leave a choice to the library, it makes the library's
// (docs/json.md): failure words, the nesting limit, the array's stop rule, the cap on
// the error text.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/JSON.h"

namespace vessa::reference {

// Turns text into a Value tree by recursive descent: Parse picks the object or array reader from
// the first character, and the containers call ReadValue for their elements, which may open
// further containers. The methods share m_pos, so wherever a failed read leaves it is where the
// next read goes on. Failures take two routes: some readers append a message and return a value
// all the same, while others throw Raised, which the innermost open container catches, records and
// answers by ending itself with what it holds. SameTree compares two finished trees by kind,
// content and order.
class Reader {
 public:
  // Keeps a view, so the caller's text must outlive the reader.
  explicit Reader(std::u16string_view text) : m_text(text) {}

  // ParseJson.
  Value Parse() {
    m_error.clear();
    m_pos = 1;
    SkipBlanks();
    // Text after the root's end is not looked at, so "{} tail" parses without a message.
    if (Char(m_pos) == u"{") return Value(ReadObject());
    if (Char(m_pos) == u"[") return Value(ReadArray());
    m_error = u"Invalid JSON";
    return Value::Nothing();
  }
  const std::u16string& Error() const { return m_error; }

 private:
  // Holds a view, which is sound because each throw passes a string literal.
  struct Raised {
    std::u16string_view description;
  };

  static constexpr size_t kErrorMax = size_t{1} << 24;
  static constexpr int kDepthMax = 1000;

  // The character at position p (1-based), or the empty text past the end.
  std::u16string_view Char(int64_t p) const {
    // The empty result equals no one-character literal, so callers can compare at the end of the
    // text without a bounds check.
    if (p < 1 || p > static_cast<int64_t>(m_text.size())) return u"";
    return m_text.substr(static_cast<size_t>(p - 1), 1);
  }
  std::u16string_view RestFrom(int64_t p) const {
    if (p < 1 || p > static_cast<int64_t>(m_text.size())) return u"";
    return m_text.substr(static_cast<size_t>(p - 1));
  }
  std::u16string_view Chars20(int64_t p) const { return RestFrom(p).substr(0, 20); }
  bool InText(int64_t p) const { return p >= 1 && p <= static_cast<int64_t>(m_text.size()); }
  static std::u16string Number(int64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }

  // One message and CR LF; once the text is full, cut to fit and still ended by CR LF.
  void Append(const std::u16string& message) {
    if (m_error.size() + message.size() + 2 <= kErrorMax) {
      m_error += message + u"\r\n";
    } else if (m_error.size() + 2 <= kErrorMax) {
      // With 5 code units left, a message of 10 keeps its first 3 and CR LF. The text is then
      // exactly full, and later messages are dropped.
      m_error += message.substr(0, kErrorMax - m_error.size() - 2) + u"\r\n";
    }
  }

  void SkipBlanks() {
    bool inBlock = false, marker = false, inComment = false;
    while (InText(m_pos)) {
      const std::u16string_view c = Char(m_pos);
      if (c == u"\r" || c == u"\n") {
        if (!inBlock) marker = false, inComment = false;
      } else if (c == u"\t" || c == u" " || c == u"(" || c == u")") {
      } else if (c == u"/") {
        // In a line comment marker is clear, so another "/" sets it and ends the comment: "// a /
        // x" stops at x.
        if (!inBlock) {
          if (marker)
            marker = false, inComment = true;
          else
            marker = true, inComment = false;
        } else if (marker) {
          inBlock = false, marker = false, inComment = false;
        }
      } else if (c == u"*") {
        if (marker)
          marker = false, inComment = true, inBlock = true;
        else
          marker = true;
      } else if (!inComment) {
        return;
      }
      ++m_pos;
    }
  }

  Value ReadValue() {
    SkipBlanks();
    const std::u16string_view c = Char(m_pos);
    if (c == u"{" || c == u"[") {
      // Tested before the bracket is consumed: m_pos stays on it, and the container further out
      // can read it as an element of its own. With 1000 containers open, the next bracket raises.
      if (m_depth >= kDepthMax) throw Raised{u"Nesting too deep"};
      return c == u"{" ? Value(ReadObject()) : Value(ReadArray());
    }
    if (c == u"\"" || c == u"'") return Value(ReadString());
    if (c == u"t" || c == u"f") return ReadBoolean();
    if (c == u"n") return ReadNull();
    // A character that starts no value ends up here too; it gives an empty token, which Convert
    // refuses as a type mismatch.
    return ReadNumber();
  }

  Ref<Dictionary> ReadObject() {
    Ref<Dictionary> d = MakeRef<Dictionary>();
    SkipBlanks();
    if (Char(m_pos) != u"{") {
      Append(u"Invalid Object at position " + Number(m_pos) + u" : " + std::u16string(RestFrom(m_pos)));
      return d;
    }
    ++m_pos;
    ++m_depth;
    for (;;) {
      SkipBlanks();
      if (Char(m_pos) == u"}") {
        ++m_pos;
        break;
      }
      // One comma is passed if present but none is required, so {"a":1 "b":2} and {,"a":1} both
      // read.
      if (Char(m_pos) == u",") {
        ++m_pos;
        SkipBlanks();
      }
      const std::u16string key = ReadKey();
      try {
        Value v = ReadValue();
        // Checked after the value is read, so m_pos is already past it and the first value stays.
        // This also ends an unclosed object: at the end of the text key and value come back empty,
        // the first such pair is added and the second raises.
        if (d->Exists(key)) throw Raised{u"Key already exists"};
        d->Add(key, v);
      } catch (const Raised& r) {
        Append(std::u16string(r.description) + u": " + key);
        // Leaves the loop instead of rethrowing, so m_depth is restored and the enclosing
        // container keeps this object.
        break;
      }
    }
    --m_depth;
    return d;
  }

  Ref<Collection> ReadArray() {
    Ref<Collection> c = MakeRef<Collection>();
    SkipBlanks();
    if (Char(m_pos) != u"[") {
      Append(u"Invalid Array at position " + Number(m_pos) + u" : " + std::u16string(Chars20(m_pos)));
      return c;
    }
    ++m_pos;
    ++m_depth;
    for (;;) {
      SkipBlanks();
      if (Char(m_pos) == u"]") {
        ++m_pos;
        break;
      }
      if (Char(m_pos) == u",") {
        ++m_pos;
        SkipBlanks();
      }
      // Taken after the comma and blanks, so that passing those does not count as progress. In
      // "[1, tru]" ReadBoolean leaves m_pos on the "t"; without the comparison the loop would not
      // end.
      const int64_t before = m_pos;
      Value v;
      try {
        v = ReadValue();
      } catch (const Raised& r) {
        Append(std::u16string(r.description) + u": " + std::u16string(Chars20(m_pos)));
        break;
      }
      // The library's choice: an element that leaves the position where it was ends
      // the array and is not kept; at the end of the text that is recorded.
      if (m_pos == before) {
        if (!InText(m_pos)) Append(u"Unexpected end of text: ");
        break;
      }
      c->Add(v);
    }
    --m_depth;
    return c;
  }

  std::u16string ReadKey() {
    SkipBlanks();
    std::u16string key;
    // The two quote kinds are tracked apart, and a colon ends the key only when both are closed.
    // In {"it's":1} the apostrophe stays open, so the key runs on to the end of the text as
    // "its:1}".
    bool inDouble = false, inSingle = false;
    while (InText(m_pos)) {
      const std::u16string_view c = Char(m_pos);
      if (c == u"\"" || c == u"'") {
        bool& in = c == u"\"" ? inDouble : inSingle;
        in = !in;
        ++m_pos;
        if (!in) {
          SkipBlanks();
          // The key is returned with m_pos on the character found, so {"a" 1} records position 6
          // and still reads 1 as the value of a.
          if (Char(m_pos) != u":") {
            Append(u"Invalid Key at position " + Number(m_pos) + u" : " + key);
            return key;
          }
        }
      } else if (c == u":") {
        ++m_pos;
        if (!inDouble && !inSingle) return key;
        key += u":";
      } else if (c == u"\r" || c == u"\n" || c == u"\t" || c == u" ") {
        // Dropped inside quotes as well: "first name" becomes firstname.
        ++m_pos;
      } else {
        key += c;
        ++m_pos;
      }
    }
    return key;
  }

  std::u16string ReadString() {
    SkipBlanks();
    // Only the same quote closes the string; the other kind is ordinary text.
    const std::u16string q(Char(m_pos));
    ++m_pos;
    std::u16string text;
    while (InText(m_pos)) {
      const std::u16string_view c = Char(m_pos);
      if (c == u"\\") {
        ++m_pos;
        const std::u16string_view e = Char(m_pos);
        if (e == u"\"" || e == u"\\" || e == u"/" || e == u"'") {
          text += e, ++m_pos;
        } else if (e == u"b") {
          text += u'\b', ++m_pos;
        } else if (e == u"f") {
          text += u'\f', ++m_pos;
        } else if (e == u"n") {
          text += u'\n', ++m_pos;
        } else if (e == u"r") {
          text += u'\r', ++m_pos;
        } else if (e == u"t") {
          text += u'\t', ++m_pos;
        } else if (e == u"u") {
          ++m_pos;
          unsigned code = 0;
          for (int i = 0; i < 4 && InText(m_pos + i); ++i) {
            const char16_t h = Char(m_pos + i)[0];
            if (h == u' ' || h == u'\t' || h == u'\n') continue;
            int digit = -1;
            if (h >= u'0' && h <= u'9') digit = h - u'0';
            if (h >= u'a' && h <= u'f') digit = h - u'a' + 10;
            if (h >= u'A' && h <= u'F') digit = h - u'A' + 10;
            if (digit < 0) break;
            code = code * 16 + static_cast<unsigned>(digit);
          }
          text += static_cast<char16_t>(code);
          // Passes four places even if a non-hex character ended the digits early. This can move
          // m_pos beyond the end of the text, which Char and InText allow for.
          m_pos += 4;
        }
        continue;  // any other e is read next as an ordinary character
      }
      if (c == q) {
        ++m_pos;
        return text;
      }
      text += c;
      ++m_pos;
    }
    return text;
  }

  Value ReadNumber() {
    SkipBlanks();
    std::u16string token;
    while (InText(m_pos)) {
      const std::u16string_view c = Char(m_pos);
      // Collects number characters without regard to order, so "1-2" is one token and m_pos is
      // past all of it when Convert raises.
      if (std::u16string_view(u"+-0123456789.eE").find(c) == std::u16string_view::npos) return Convert(token);
      token += c;
      ++m_pos;
    }
    // A number cut off by the end of the text is discarded: "[1,2" yields 1 and an empty value.
    return Value();
  }

  // [+-] digits with at most one "." (at least one digit), then optionally e or E,
  // [+-] and at least one digit.
  static Value Convert(const std::u16string& token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
    std::string mantissa;
    bool point = false;
    int digits = 0;
    for (; i < token.size(); ++i) {
      if (token[i] >= u'0' && token[i] <= u'9') {
        mantissa += static_cast<char>(token[i]);
        ++digits;
      } else if (token[i] == u'.' && !point) {
        mantissa += '.';
        point = true;
      } else {
        break;
      }
    }
    if (digits == 0) throw Raised{u"Type mismatch"};
    std::string exponent;
    bool hasExponent = false;
    if (i < token.size()) {
      if (token[i] != u'e' && token[i] != u'E') throw Raised{u"Type mismatch"};
      hasExponent = true;
      ++i;
      if (i < token.size() && (token[i] == u'+' || token[i] == u'-'))
        exponent += static_cast<char>(token[i++]);
      if (i == token.size()) throw Raised{u"Type mismatch"};
      for (; i < token.size(); ++i) {
        if (token[i] < u'0' || token[i] > u'9') throw Raised{u"Type mismatch"};
        exponent += static_cast<char>(token[i]);
      }
    }
    if (!point && !hasExponent) {
      // Decimal digits, one at a time, into a wide enough count.
      long double magnitude = 0;
      // Rounding of long digit runs is harmless, since such a magnitude is far outside the int32_t
      // range tested next.
      for (char d : mantissa) magnitude = magnitude * 10 + (d - '0');
      const long double value = negative ? -magnitude : magnitude;
      if (value > 2147483647.0L || value < -2147483648.0L) throw Raised{u"Overflow"};
      return Value(static_cast<int32_t>(value));
    }
    // A leading plus is left out because from_chars accepts one only in the exponent.
    const std::string text = (negative ? "-" : "") + mantissa + (hasExponent ? "e" + exponent : "");
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // The error code does not tell overflow from underflow, so the size is worked out from the
    // digits: 123.4 gives lead 3, 0.001 gives -2. For 1e400 the sum is 1 + 400, an overflow; for
    // 1e-400 it is 1 - 400, which becomes a zero with its sign kept.
    if (r.ec == std::errc::result_out_of_range) {
      // Too large or too small: the decimal exponent of the first non-zero digit.
      int64_t lead = 0;
      bool seenPoint = false, nonZero = false;
      for (char c : mantissa) {
        if (c == '.') {
          seenPoint = true;
        } else if (!nonZero && c != '0') {
          nonZero = true;
          lead = seenPoint ? lead : lead + 1;
        } else if (nonZero) {
          lead += seenPoint ? 0 : 1;
        } else if (seenPoint) {
          --lead;
        }
      }
      int64_t e = 0;
      // Digits stop counting once e reaches 1'000'000'000, so a long exponent cannot overflow
      // int64_t.
      for (char c : exponent)
        if (c >= '0' && c <= '9' && e < 1'000'000'000) e = e * 10 + (c - '0');
      if (!exponent.empty() && exponent[0] == '-') e = -e;
      if (nonZero && lead + e > 0) throw Raised{u"Overflow"};
      return Value(negative ? -0.0 : 0.0);
    }
    return Value(d);
  }

  Value ReadBoolean() {
    SkipBlanks();
    // Tests a prefix only; whatever follows "true" is left for the container.
    if (RestFrom(m_pos).substr(0, 4) == u"true") {
      m_pos += 4;
      return Value(true);
    }
    if (RestFrom(m_pos).substr(0, 5) == u"false") {
      m_pos += 5;
      return Value(false);
    }
    // Does not raise and leaves m_pos in place: in {"a":tru} the member a is stored as false and
    // "tru}" is read as the next key.
    Append(u"Invalid Boolean at position " + Number(m_pos) + u" : " + std::u16string(RestFrom(m_pos)));
    return Value(false);
  }

  Value ReadNull() {
    SkipBlanks();
    if (RestFrom(m_pos).substr(0, 4) == u"null") {
      m_pos += 4;
      return Value::Null();
    }
    Append(u"Invalid null value at position " + Number(m_pos) + u" : " + std::u16string(RestFrom(m_pos)));
    // An empty Value, as distinct from the Null returned for a proper null.
    return Value();
  }

  std::u16string_view m_text;
  int64_t m_pos = 1;
  // Parse need not reset it: containers catch Raised inside their loops, so each increment meets
  // its decrement.
  int m_depth = 0;
  std::u16string m_error;
};

/// Whether two trees are the same: kinds, texts code unit for code unit, doubles
/// bit for bit (so -0 and 0 differ), keys and order.
inline bool SameTree(const Value& a, const Value& b) {
  if (a.GetKind() != b.GetKind()) return false;
  switch (a.GetKind()) {
    case Value::Kind::Text: return a.AsText() == b.AsText();
    case Value::Kind::Int32: return a.AsInt32() == b.AsInt32();
    case Value::Kind::Double:
      // The sign is compared separately because == takes 0 and -0 as equal.
      return a.AsDouble() == b.AsDouble() && std::signbit(a.AsDouble()) == std::signbit(b.AsDouble());
    case Value::Kind::Bool: return a.AsBool() == b.AsBool();
    case Value::Kind::Object: break;
    default: return true;
  }
  if (a.IsNothing() || b.IsNothing()) return a.IsNothing() && b.IsNothing();
  if (const Dictionary* da = a.AsDictionary()) {
    const Dictionary* db = b.AsDictionary();
    if (!db || da->Count() != db->Count()) return false;
    // Members are paired by index, so the same keys in another order make the trees differ.
    for (int32_t i = 0; i < da->Count(); ++i)
      if (da->KeyAt(i) != db->KeyAt(i) || !SameTree(da->ItemAt(i), db->ItemAt(i))) return false;
    return true;
  }
  const Collection* ca = a.AsCollection();
  const Collection* cb = b.AsCollection();
  if (!ca || !cb || ca->Count() != cb->Count()) return false;
  // Collection items count from 1, dictionary entries from 0.
  for (int32_t i = 1; i <= ca->Count(); ++i)
    if (!SameTree(ca->Item(i), cb->Item(i))) return false;
  return true;
}

}  // namespace vessa::reference
