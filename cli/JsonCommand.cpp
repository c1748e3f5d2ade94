// vessa-cli json: parses the JSON values of a file one after another and writes each
// compact or as a tree; the parser's messages go to standard error with their place.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cli/CommandLine.h"
#include "cli/InputText.h"
#include "cli/TerminalText.h"
#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "text/Hex.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

constexpr char kProgram[] = "vessa-cli json";
constexpr OptionSyntax kOptions[] = {
    {"compact", 0, "", "write each value as compact JSON text (the default)"},
    {"tree", 0, "", "write each value as a tree, one value per line, two spaces per level"},
};
constexpr CommandSyntax kSyntax{
    kProgram,
    "[--compact | --tree] [FILE | -]",
    "Parses FILE (standard input for - or none) as lenient JSON, value after value (JSON lines, or objects "
    "and arrays one after another), and writes each value on its own line. The parser's messages go to "
    "standard error as FILE:LINE:COLUMN: message; reading stops after the first value that gave one.\n",
    kOptions,
    1,
};

/// Longest stretch of a parser message shown; its echo of the text can be long.
constexpr std::size_t kMaxMessage = 200;

/// How far the readers go between two givings back of the input they have read: at
/// most about this much input is held besides the tree. A MiB held 0.3 to 0.4 MiB more
/// at the peak on the corpus files than this, and smaller steps gained nothing more.
constexpr std::size_t kGiveBackStep = std::size_t{256} << 10;
/// Smaller inputs are held whole: giving them back would save less than a MiB and cost
/// the walks over their bytes (twitter, 0.6 MB: 6.7 against 6.0 ms).
constexpr std::size_t kGiveBackFrom = std::size_t{1} << 20;

// A key or text as a JSON string: quote and backslash escaped, codes below 0x20, 0x7F,
// the C1 controls (0x80 to 0x9F) and unpaired surrogates as \u with lowercase hex
// digits, everything else as UTF-8.
void AppendQuoted(std::string& out, std::u16string_view text) {
  auto escape = [&](char16_t c) {
    out += "\\u";
    AppendHex<4>(out, c, HexCase::Lower);
  };
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      escape(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      out += ToUtf8(text.substr(i, 2));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      escape(c);
    } else {
      out += ToUtf8(text.substr(i, 1));
    }
  }
  out += '"';
}

// Output of the tree form, handed on in pieces so that no copy of a large tree's text
// is held.
constexpr std::size_t kOutputPiece = std::size_t{64} << 10;

void AppendTree(std::string& out, const Value& v, int depth) {
  if (out.size() >= kOutputPiece) {
    WriteAll(stdout, out);
    out.clear();
  }
  if (const Dictionary* d = v.ViewDictionary()) {
    out += "object (" + std::to_string(d->Count()) + ")\n";
    for (const Dictionary::Entry& e : d->Entries()) {
      out.append(2 * (depth + 1), ' ');
      AppendQuoted(out, e.Key.AsText());
      out += ": ";
      AppendTree(out, e.Item, depth + 1);
    }
    return;
  }
  if (const Collection* c = v.ViewCollection()) {
    out += "array (" + std::to_string(c->Count()) + ")\n";
    for (const Value& item : *c) {
      out.append(2 * (depth + 1), ' ');
      AppendTree(out, item, depth + 1);
    }
    return;
  }
  switch (v.GetKind()) {
    case Value::Kind::Int32: out += "int " + ToUtf8(TextForm(v)); break;
    case Value::Kind::Double: out += "double " + ToUtf8(TextForm(v)); break;
    case Value::Kind::Text:
      out += "text ";
      AppendQuoted(out, v.AsText());
      break;
    case Value::Kind::Bool: out += v.AsBool() ? "bool true" : "bool false"; break;
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Empty: out += "empty"; break;
    default: out += "other"; break;  // the parser makes no other kind
  }
  out += '\n';
}

// A value as compact JSON text on standard output. One read from a large stretch of the
// input goes out in pieces, so that its whole text is never held; a small one (JSON
// lines, an array's elements) at once, without the pieces' large buffer.
void WriteCompact(const Value& value, int32_t inputBytes) {
  if (static_cast<std::size_t>(inputBytes) >= kOutputPiece)
    WriteJsonUtf8(value, [](std::string_view piece) { WriteAll(stdout, piece); });
  else
    WriteAll(stdout, ToJsonUtf8(value));
}

// Where each line of a text starts, in UTF-16 code units, added in order: each start
// as its distance from the one before less one, seven bits to a byte, with a mark
// every kPerMark lines so that a line is found without reading all of them.
class LineStarts {
 public:
  void Add(std::size_t start) {
    auto distance = static_cast<uint32_t>(start - last_ - 1);
    for (; distance >= 0x80; distance >>= 7) steps_.push_back(static_cast<uint8_t>(distance | 0x80));
    steps_.push_back(static_cast<uint8_t>(distance));
    last_ = static_cast<uint32_t>(start);
    if (++lines_ % kPerMark == 0) marks_.push_back({last_, static_cast<uint32_t>(steps_.size())});
  }

  // The 0-based number of the last line that starts at or before unit `at`, and its start.
  std::pair<std::size_t, std::size_t> Find(std::size_t at) const {
    const auto mark = std::upper_bound(marks_.begin(), marks_.end(), at,
                                       [](std::size_t a, const Mark& m) { return a < m.start; }) -
                      1;
    std::size_t line = static_cast<std::size_t>(mark - marks_.begin()) * kPerMark, start = mark->start;
    for (std::size_t i = mark->step; i < steps_.size();) {
      std::size_t distance = 0;
      for (int shift = 0;; shift += 7) {
        const uint8_t b = steps_[i++];
        distance |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (b < 0x80) break;
      }
      if (start + distance + 1 > at) break;
      start += distance + 1;
      ++line;
    }
    return {line, start};
  }

 private:
  static constexpr std::size_t kPerMark = 64;
  struct Mark {
    uint32_t start, step;  // a line's start and the index in steps_ of the next line's
  };
  std::vector<uint8_t> steps_;
  std::vector<Mark> marks_{{0, 0}};
  std::size_t lines_ = 0;
  uint32_t last_ = 0;
};

// Lines and columns (1-based; columns in UTF-16 code units, as the parser counts) of
// places in UTF-8 bytes. The bytes are walked once, front to back, as far as the
// places asked for and Pass go; the walk keeps where the lines start, so a place before
// it reads none of its bytes again and those bytes may be given back. Running out of
// memory for the lines raises run-time error 7.
class Places {
 public:
  explicit Places(std::string_view bytes) : bytes_(bytes) {}

  // Walks the bytes before the 0-based offset; the UTF-16 length of those bytes.
  std::size_t Pass(std::size_t offset) {
    RaiseOutOfMemory([&] { WalkBytes(std::min(offset, bytes_.size())); });
    return units_;
  }

  // Of the 1-based position in UTF-16 code units: the line and column reached after
  // the units before it (after all of the bytes for a position past them).
  std::pair<std::size_t, std::size_t> OfUnit(std::size_t position) {
    std::size_t target = position ? position - 1 : 0;
    if (target > units_ && !RaiseOutOfMemory([&] { return WalkUnits(target); }))
      target = std::min(target, units_);
    return At(target);
  }

  // Of the 0-based byte offset, at or after the last one passed: the line and column
  // reached after the bytes before it.
  std::pair<std::size_t, std::size_t> OfByte(std::size_t offset) {
    RaiseOutOfMemory([&] { WalkBytes(std::min(offset, bytes_.size())); });
    return At(units_);
  }

 private:
  const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(bytes_.data()); }
  const unsigned char* End() const { return Data() + bytes_.size(); }

  std::pair<std::size_t, std::size_t> At(std::size_t unit) const {
    const auto [line, start] = starts_.Find(unit);
    return {line + 1, unit - start + 1};
  }

  void StepAscii(unsigned char c) {
    ++byte_, ++units_;
    if (c == '\n') starts_.Add(units_);
  }

  // Line by line: the units of each line's bytes counted at once. The offsets the
  // walk stops at follow an ASCII byte (the parser stands there), where pieces count as
  // the whole text would.
  void WalkBytes(std::size_t offset) {
    while (byte_ < offset) {
      const void* end = std::memchr(Data() + byte_, '\n', offset - byte_);
      const std::size_t next =
          end ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - Data()) + 1 : offset;
      units_ += Utf16Length(bytes_.data() + byte_, next - byte_);
      byte_ = next;
      if (end) starts_.Add(units_);
    }
  }

  // Walks while the units before byte_ are fewer than target; true when it stops
  // because target lies between the halves of a pair.
  bool WalkUnits(std::size_t target) {
    while (units_ < target && byte_ < bytes_.size()) {
      const unsigned char c = Data()[byte_];
      if (c < 0x80) {
        StepAscii(c);
        continue;
      }
      const Utf8Char ch = DecodeUtf8(Data() + byte_, End());
      if (units_ + ch.units > target) return true;
      byte_ += ch.bytes;
      units_ += ch.units;
    }
    return false;
  }

  std::string_view bytes_;
  std::size_t byte_ = 0, units_ = 0;  // the walk: bytes passed and the units they make
  LineStarts starts_;
};

// One message as "NAME:LINE:COLUMN: message", on one line: line breaks the message
// quotes from the input show escaped.
void ReportAt(std::string& err, const std::string& name, std::pair<std::size_t, std::size_t> place,
              std::u16string_view message) {
  const bool cut = message.size() > kMaxMessage;
  if (cut) message = message.substr(0, kMaxMessage);
  err += name + ":" + std::to_string(place.first) + ":" + std::to_string(place.second) + ": " +
         VisibleText(message) + (cut ? "..." : "") + "\n";
}

// Each message of the latest parse at the position the parser recorded it at.
void ReportMessages(std::string& err, const std::string& name, Places& places) {
  const std::u16string_view error = LastParseError();
  for (const ParseMessage& m : LastParseMessages())
    ReportAt(err, name, places.OfUnit(m.position), error.substr(m.offset, m.length));
}

}  // namespace

int RunJson(int argc, char** argv) {
  int status = kExitOk;
  const std::optional<ParsedArguments> args = ParseArguments(kSyntax, argc, argv, status);
  if (!args) return status;
  const bool tree = args->Has("tree");
  if (tree && args->Has("compact")) return UsageError(kProgram, "--tree and --compact exclude each other");
  const char* path = args->Operands().empty() ? nullptr : args->Operands()[0].c_str();
  const std::string name = !path || !std::strcmp(path, "-") ? "<stdin>" : VisibleText(path);

  std::string readError;
  std::optional<InputBuffer> input = ReadInputBuffer(path, readError);
  if (!input) {
    std::fprintf(stderr, "%s: %s\n", kProgram, VisibleText(readError).c_str());
    return kExitUsage;
  }

  // Value after value, read from the bytes in place; each is written as soon as it is read.
  std::string out, err;
  bool any = false, clean = true;
  int32_t position = 1;  // in bytes
  const int32_t size = static_cast<int32_t>(std::min<std::size_t>(input->Bytes().size(), INT32_MAX - 1));
  const std::string_view all(input->Bytes().data(), size);
  Places places(all);
  // The bytes the readers have passed go back to the system a step at a time, once the
  // places of later messages have been walked over them.
  jsonreaders::ReadProgress progress;
  progress.step = kGiveBackStep;
  // The walk counts the units the parser would count again before it.
  progress.consumedCounts = true;
  progress.consumed = [&](int32_t at) {
    progress.counted = static_cast<std::size_t>(at) - 1;
    progress.units = places.Pass(progress.counted);
    input->GiveBack(progress.counted);
  };
  jsonreaders::ReadProgress* const track =
      static_cast<std::size_t>(size) >= kGiveBackFrom ? &progress : nullptr;
  try {
    for (;;) {
      jsonreaders::SkipBlanks(all, position);
      if (position > size) break;
      const char first = all[position - 1];
      if (first != '{' && first != '[') {
        // The parser's own word for text that starts no value; nothing after it is read.
        ReportAt(err, name, places.OfByte(static_cast<std::size_t>(position) - 1), u"Invalid JSON");
        clean = false;
        break;
      }
      ClearLastParseError();
      any = true;
      if (!tree && first == '[' && track) {
        // An outermost array of a large input goes out element by element as it is read,
        // so that it is never held whole; the bytes are those of the array written at
        // once. From the first message on nothing more is written, "]" neither: the
        // output ends cut off rather than as a shorter array that reads as valid.
        WriteAll(stdout, "[");
        bool more = false;
        int32_t from = position;
        jsonreaders::ReadArray(
            all, position,
            [&](Value&& item, int32_t after) {
              if (!LastParseError().empty()) return;
              if (more) WriteAll(stdout, ",");
              more = true;
              WriteCompact(item, after - from);
              from = after;
            },
            track);
        if (LastParseError().empty()) WriteAll(stdout, "]\n");
      } else {
        const int32_t from = position;
        const Value value = first == '{' ? Value(jsonreaders::ReadObject(all, position, track))
                                         : Value(jsonreaders::ReadArray(all, position, track));
        if (tree) {
          // The tree shows what was read, also of a value that gave a message.
          AppendTree(out, value, 0);
          WriteAll(stdout, out);
          out.clear();
        } else if (LastParseError().empty()) {
          // Compact text is for other JSON readers: a value that gave a message is not
          // valid JSON and is not written.
          WriteCompact(value, position - from);
          WriteAll(stdout, "\n");
        }
      }
      if (!LastParseError().empty()) {
        ReportMessages(err, name, places);
        clean = false;
        break;
      }
    }
    if (!any && clean) {
      ReportAt(err, name, places.OfByte(static_cast<std::size_t>(position) - 1),
               u"Invalid JSON");  // no value
      clean = false;
    }
  } catch (const RuntimeError& e) {
    err += std::string(kProgram) + ": " + VisibleText(RuntimeErrorText(e.Number(), e.Description())) + "\n";
    clean = false;
  }
  const bool written = FlushStandardOutput(kProgram);
  WriteAll(stderr, err);
  if (!written) return kExitFailed;
  return clean ? kExitOk : kExitFailed;
}

}  // namespace vessa::cli
