// The lenient JSON parser: ParseJson, the module-wide error text and the readers.
// Reads straight from the UTF-16 text with an index; failures that the readers "raise"
// travel as a status field, so no exception is thrown while parsing.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "text/RuntimeError.h"
#include "text/cStringBuilder.h"

namespace vessa {

namespace {

std::u16string g_error;  // the module's error text

// Messages that quote the rest of the text can add up to the square of its length;
// past this size (in code units) the error text takes no further messages.
constexpr size_t kErrorTextMax = size_t{1} << 24;

// A failure raised by a reader, caught by the innermost object or array reader.
enum class Failure : uint8_t { None, TypeMismatch, Overflow, DuplicateKey, TooDeep };

std::u16string_view Describe(Failure f) noexcept {
  switch (f) {
    case Failure::TypeMismatch: return u"Type mismatch";
    case Failure::Overflow: return u"Overflow";
    case Failure::DuplicateKey: return u"Key already exists";
    case Failure::TooDeep: return u"Nesting too deep";
    case Failure::None: break;
  }
  return {};
}

int FailureNumber(Failure f) noexcept {
  switch (f) {
    case Failure::TypeMismatch: return err::TypeMismatch;
    case Failure::Overflow: return err::Overflow;
    case Failure::DuplicateKey: return err::KeyAlreadyExists;
    default: return err::OutOfStackSpace;
  }
}

// Appends one message; cut to fit (still ending with CR LF) once the text is full.
void Record(std::initializer_list<std::u16string_view> parts) {
  size_t total = 2;
  for (std::u16string_view part : parts) total += part.size();
  if (g_error.size() + total <= kErrorTextMax) {
    for (std::u16string_view part : parts) g_error.append(part);
    g_error.append(u"\r\n");
    return;
  }
  if (g_error.size() + 2 > kErrorTextMax) return;
  size_t room = kErrorTextMax - g_error.size() - 2;
  for (std::u16string_view part : parts) {
    const size_t n = part.size() < room ? part.size() : room;
    g_error.append(part.substr(0, n));
    room -= n;
  }
  g_error.append(u"\r\n");
}

struct PositionText {
  explicit PositionText(size_t index) {  // 0-based index, written 1-based
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(index) + 1);
    n = static_cast<int>(r.ptr - buf);
    for (int i = 0; i < n; ++i) text[i] = buf[i];
  }
  std::u16string_view View() const { return {text, static_cast<size_t>(n)}; }
  char16_t text[24];
  int n;
};

constexpr bool IsNumberChar(char16_t c) noexcept {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

constexpr bool IsDigit(char16_t c) noexcept {
  return c >= u'0' && c <= u'9';
}

int HexDigit(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class Parser {
 public:
  Parser(std::u16string_view text, size_t start) : s(text.data()), n(text.size()), p(start) {}

  const char16_t* s;
  size_t n;
  size_t p;  // 0-based; may pass n after a \u escape near the end
  int depth = 0;
  Failure failure = Failure::None;
  bool stopped = false;      // nesting too deep: every reader returns what it holds
  std::vector<Value> stack;  // elements of the arrays being read
  std::u16string key;        // the key being read
  std::string number;        // a double's token, narrowed for from_chars

  bool At(char16_t c) const noexcept { return p < n && s[p] == c; }
  std::u16string_view Rest() const noexcept { return p < n ? std::u16string_view(s + p, n - p) : u""; }
  std::u16string_view Rest20() const noexcept { return Rest().substr(0, 20); }

  void SkipBlanks() noexcept {
    bool inBlock = false, marker = false, inComment = false;
    for (; p < n; ++p) {
      switch (s[p]) {
        case u'\r':
        case u'\n':
          if (!inBlock) marker = inComment = false;
          break;
        case u'\t':
        case u' ':
        case u'(':
        case u')': break;
        case u'/':
          if (!inBlock) {
            inComment = marker;
            marker = !marker;
          } else if (marker) {
            inBlock = marker = inComment = false;
          }
          break;
        case u'*':
          if (marker) {
            marker = false;
            inComment = inBlock = true;
          } else {
            marker = true;
          }
          break;
        default:
          if (!inComment) return;
      }
    }
  }

  Value ReadValue() {
    SkipBlanks();
    if (p >= n) return ReadNumber();
    switch (s[p]) {
      case u'{':
        if (depth >= kMaxJsonDepth) return Raise(Failure::TooDeep);
        return Value(ReadObject());
      case u'[':
        if (depth >= kMaxJsonDepth) return Raise(Failure::TooDeep);
        return Value(ReadArray());
      case u'"':
      case u'\'': return ReadString();
      case u't':
      case u'f': return ReadBoolean();
      case u'n': return ReadNull();
      default: return ReadNumber();
    }
  }

  Value Raise(Failure f) {
    failure = f;
    return Value();
  }

  Ref<Dictionary> ReadObject() {
    Ref<Dictionary> d = MakeRef<Dictionary>();
    SkipBlanks();
    if (!At(u'{')) {
      Record({u"Invalid Object at position ", PositionText(p).View(), u" : ", Rest()});
      return d;
    }
    ++p;
    ++depth;
    for (;;) {
      SkipBlanks();
      if (At(u'}')) {
        ++p;
        break;
      }
      if (At(u',')) {
        ++p;
        SkipBlanks();
      }
      Dictionary::Entry entry{ReadKey(), Value()};
      entry.Item = ReadValue();
      if (failure != Failure::None) {
        CatchFailure(entry.Key.AsText());
        break;
      }
      if (!d->TryAdd(std::move(entry))) {
        Record({Describe(Failure::DuplicateKey), u": ", entry.Key.AsText()});
        break;
      }
      if (stopped) break;
    }
    --depth;
    return d;
  }

  Ref<Collection> ReadArray() {
    Ref<Collection> c = MakeRef<Collection>();
    SkipBlanks();
    if (!At(u'[')) {
      Record({u"Invalid Array at position ", PositionText(p).View(), u" : ", Rest20()});
      return c;
    }
    ++p;
    ++depth;
    const size_t base = stack.size();
    for (;;) {
      SkipBlanks();
      if (At(u']')) {
        ++p;
        break;
      }
      if (At(u',')) {
        ++p;
        SkipBlanks();
      }
      const size_t before = p;
      Value item = ReadValue();
      if (failure != Failure::None) {
        CatchFailure(Rest20());
        break;
      }
      // An element that did not move the position would be read again forever: a bad
      // true/false/null word (already recorded) or the end of the text.
      if (p == before) {
        if (p >= n) Record({u"Unexpected end of text: "});
        break;
      }
      stack.push_back(std::move(item));
      if (stopped) break;
    }
    c->Reserve(stack.size() - base);
    for (size_t i = base; i < stack.size(); ++i) c->Add(std::move(stack[i]));
    stack.resize(base);
    --depth;
    return c;
  }

  void CatchFailure(std::u16string_view where) {
    Record({Describe(failure), u": ", where});
    if (failure == Failure::TooDeep) stopped = true;
    failure = Failure::None;
  }

  Value ReadKey() {
    SkipBlanks();
    key.clear();
    bool inDouble = false, inSingle = false;
    while (p < n) {
      switch (const char16_t c = s[p]) {
        case u'"':
        case u'\'': {
          bool& in = c == u'"' ? inDouble : inSingle;
          in = !in;
          ++p;
          if (!in) {
            SkipBlanks();
            if (!At(u':')) {
              Record({u"Invalid Key at position ", PositionText(p).View(), u" : ", key});
              return Value(key);
            }
          }
          break;
        }
        case u':':
          ++p;
          if (!inDouble && !inSingle) return Value(key);
          key.push_back(u':');
          break;
        case u'\r':
        case u'\n':
        case u'\t':
        case u' ': ++p; break;
        default: {
          const size_t start = p;
          for (++p; p < n; ++p) {
            const char16_t d = s[p];
            if (d == u'"' || d == u'\'' || d == u':' || d == u' ' || d == u'\r' || d == u'\n' || d == u'\t')
              break;
          }
          key.append(s + start, p - start);
        }
      }
    }
    return Value(key);
  }

  Value ReadString() {
    SkipBlanks();
    if (p >= n) return Value(u"");
    const char16_t q = s[p++];
    const size_t start = p;
    // Most strings hold no escape: take them straight from the text.
    for (; p < n; ++p) {
      if (s[p] == q) {
        Value v(std::u16string_view(s + start, p - start));
        ++p;
        return v;
      }
      if (s[p] == u'\\') break;
    }
    if (p >= n) return Value(std::u16string_view(s + start, n - start));
    cStringBuilder b;
    b.Append(std::u16string_view(s + start, p - start));
    while (p < n) {
      const char16_t c = s[p];
      if (c == q) {
        ++p;
        break;
      }
      if (c != u'\\') {
        const size_t run = p;
        while (p < n && s[p] != q && s[p] != u'\\') ++p;
        b.Append(std::u16string_view(s + run, p - run));
        continue;
      }
      ++p;
      if (p >= n) break;
      switch (s[p]) {
        case u'"':
        case u'\\':
        case u'/':
        case u'\'': b.Append(s[p++]); break;
        case u'b': b.Append(u'\b'), ++p; break;
        case u'f': b.Append(u'\f'), ++p; break;
        case u'n': b.Append(u'\n'), ++p; break;
        case u'r': b.Append(u'\r'), ++p; break;
        case u't': b.Append(u'\t'), ++p; break;
        case u'u': {
          ++p;
          unsigned code = 0;
          for (size_t i = p; i < p + 4 && i < n; ++i) {
            const char16_t h = s[i];
            if (h == u' ' || h == u'\t' || h == u'\n') continue;
            const int v = HexDigit(h);
            if (v < 0) break;
            code = code * 16 + v;
          }
          b.Append(static_cast<char16_t>(code));
          p += 4;
          break;
        }
        default: break;  // the character after the backslash is read as it is
      }
    }
    return Value(b.View());
  }

  Value ReadNumber() {
    SkipBlanks();
    const size_t start = p;
    while (p < n && IsNumberChar(s[p])) ++p;
    if (p >= n) return Value();  // the text ended inside the number: nothing converts
    return ConvertNumber(std::u16string_view(s + start, p - start));
  }

  // An optional sign, digits with an optional ".", an optional exponent; at least one
  // mantissa digit.
  Value ConvertNumber(std::u16string_view t) {
    size_t i = 0;
    const bool negative = !t.empty() && t[0] == u'-';
    if (!t.empty() && (t[0] == u'+' || t[0] == u'-')) ++i;
    const size_t mantissa = i;
    size_t digits = 0;
    int leadPower = 0;  // decimal exponent of the first non-zero digit, plus one
    bool seenNonZero = false, seenPoint = false, isDouble = false;
    for (; i < t.size(); ++i) {
      const char16_t c = t[i];
      if (IsDigit(c)) {
        ++digits;
        if (c != u'0' && !seenNonZero) seenNonZero = true;
        if (seenNonZero && !seenPoint) ++leadPower;
        if (!seenNonZero && seenPoint) --leadPower;
      } else if (c == u'.' && !seenPoint) {
        seenPoint = isDouble = true;
      } else {
        break;
      }
    }
    if (digits == 0) return Raise(Failure::TypeMismatch);
    int64_t exponent = 0;
    if (i < t.size()) {
      if (t[i] != u'e' && t[i] != u'E') return Raise(Failure::TypeMismatch);
      isDouble = true;
      ++i;
      bool expNegative = false;
      if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) expNegative = t[i++] == u'-';
      if (i == t.size()) return Raise(Failure::TypeMismatch);
      for (; i < t.size(); ++i) {
        if (!IsDigit(t[i])) return Raise(Failure::TypeMismatch);
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - u'0');
      }
      if (expNegative) exponent = -exponent;
    }
    if (!isDouble) {
      uint64_t v = 0;
      for (size_t k = mantissa; k < t.size(); ++k) {
        v = v * 10 + (t[k] - u'0');
        if (v > uint64_t{1} << 31) return Raise(Failure::Overflow);
      }
      if (v == uint64_t{1} << 31 && !negative) return Raise(Failure::Overflow);
      return Value(static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v)));
    }
    number.resize(t.size() - (t[0] == u'+'));
    for (size_t k = t[0] == u'+', j = 0; k < t.size(); ++k) number[j++] = static_cast<char>(t[k]);
    double d = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      if (seenNonZero && leadPower + exponent > 0) return Raise(Failure::Overflow);
      return Value(negative ? -0.0 : 0.0);  // below the smallest double: reads as zero
    }
    return Value(d);
  }

  Value ReadBoolean() {
    SkipBlanks();
    if (Rest().starts_with(u"true")) {
      p += 4;
      return Value(true);
    }
    if (Rest().starts_with(u"false")) {
      p += 5;
      return Value(false);
    }
    Record({u"Invalid Boolean at position ", PositionText(p).View(), u" : ", Rest()});
    return Value(false);
  }

  Value ReadNull() {
    SkipBlanks();
    if (Rest().starts_with(u"null")) {
      p += 4;
      return Value::Null();
    }
    Record({u"Invalid null value at position ", PositionText(p).View(), u" : ", Rest()});
    return Value();
  }
};

}  // namespace

Value ParseJson(std::u16string_view text) {
  ClearLastParseError();
  Parser parser(text, 0);
  parser.SkipBlanks();
  if (parser.At(u'{')) return Value(parser.ReadObject());
  if (parser.At(u'[')) return Value(parser.ReadArray());
  g_error = u"Invalid JSON";
  return Value::Nothing();
}

const std::u16string& LastParseError() noexcept {
  return g_error;
}

void ClearLastParseError() noexcept {
  g_error.clear();
  if (g_error.capacity() > 4096) g_error.shrink_to_fit();
}

namespace jsonreaders {

namespace {

// Runs one reader from a 1-based position and moves the position past what it read.
template <class F>
auto Run(std::u16string_view text, int32_t& position, F&& read) {
  if (position < 1) throw RuntimeError(err::InvalidProcedureCall);
  Parser parser(text, static_cast<size_t>(position) - 1);
  auto result = read(parser);
  const Failure failure = parser.failure;
  position = parser.p >= static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(parser.p + 1);
  if (failure != Failure::None)
    throw RuntimeError(FailureNumber(failure),
                       std::string(Describe(failure).begin(), Describe(failure).end()));
  return result;
}

}  // namespace

void SkipBlanks(std::u16string_view text, int32_t& position) {
  Run(text, position, [](Parser& p) {
    p.SkipBlanks();
    return 0;
  });
}
Value ReadValue(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser& p) { return p.ReadValue(); });
}
Ref<Dictionary> ReadObject(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser& p) { return p.ReadObject(); });
}
Ref<Collection> ReadArray(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser& p) { return p.ReadArray(); });
}
std::u16string ReadKey(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser& p) { return std::u16string(p.ReadKey().AsText()); });
}
std::u16string ReadString(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser& p) { return std::u16string(p.ReadString().AsText()); });
}
Value ReadNumber(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser& p) { return p.ReadNumber(); });
}
Value ReadBoolean(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser& p) { return p.ReadBoolean(); });
}
Value ReadNull(std::u16string_view text, int32_t& position) {
  return Run(text, position, [](Parser& p) { return p.ReadNull(); });
}

}  // namespace jsonreaders

}  // namespace vessa
