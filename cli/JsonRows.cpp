// WriteJsonRows: a recordset's rows as JSON objects with typed values.
#include "cli/JsonRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <vector>

#include "adapters/data/RecordExport.h"
#include "adapters/data/Recordset.h"
#include "text/RuntimeError.h"
#include "text/Hex.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

// Turns a recordset's remaining rows into JSON text, gathered in one buffer that goes to the sink
// whenever a check finds 64 KiB or more in it. WriteJsonRows walks forward from the current row
// and puts a prepared key before each value, while AppendValue picks the JSON form by field kind
// and cuts long text and blobs into parts. The other append helpers only add to the string they
// are given. Flushes come after a part, after a row and at the end, so an error midway can leave
// earlier pieces already written.
constexpr std::size_t kPieceBytes = 64 * 1024;
// Large texts and blobs are written in parts of this many bytes, so a piece never holds
// much more than kPieceBytes.
constexpr std::size_t kPartBytes = 16 * 1024;

// Collects the text and hands it to the sink a piece at a time.
class Pieces {
 public:
  explicit Pieces(RecordSink& sink) : m_sink(sink) { m_text.reserve(kPieceBytes + kPartBytes * 6); }
  std::string& Text() { return m_text; }
  void FlushIfFull() {
    if (m_text.size() >= kPieceBytes) Flush();
  }
  // Empties the same string rather than replacing it, so references taken from Text() stay valid
  // across flushes; the callers below rely on that.
  void Flush() {
    if (!m_text.empty()) m_sink.Write(m_text);
    m_text.clear();
  }

 private:
  RecordSink& m_sink;
  std::string m_text;
};

// The text of a JSON string without its quotes.
void AppendEscaped(std::string& out, std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c >= 0x80) {
      // Re-encoded from what the decoder read, so malformed bytes come out as U+FFFD.
      const Utf8Char ch = DecodeUtf8(p, end);
      char bytes[8];
      out.append(bytes, Utf16ToUtf8(ch.unit, ch.units, bytes));
      p += ch.bytes;
      continue;
    }
    ++p;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          AppendHex<2>(out, c, HexCase::Lower);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

void AppendReal(std::string& out, double d) {
  // JSON has no infinity; 9e999 is valid number syntax beyond a double's range, which many readers
  // turn back into infinity.
  if (std::isinf(d)) {
    out += d > 0 ? "9e999" : "-9e999";
    return;
  }
  char digits[32];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, d);
  const std::string_view text(digits, static_cast<std::size_t>(end - digits));
  out += text;
  // Kept a real when read back: 2.0 is not the integer 2.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  AppendEscaped(out, utf8);
  out += '"';
}

void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  auto at = [&bytes](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  // Three bytes make 24 bits, read as four 6-bit digits: "Man" gives "TWFu". A tail of one or two
  // bytes is padded below: "M" gives "TQ==".
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (const std::size_t left = bytes.size() - i) {
    const unsigned v = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], left == 2 ? kDigits[(v >> 6) & 63] : '=', '='};
  }
}

void AppendValue(Pieces& pieces, const Field& field) {
  std::string& out = pieces.Text();
  switch (field.Kind()) {
    case FieldKind::Null: out += "null"; break;
    case FieldKind::Integer: {
      char digits[24];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, field.Integer());
      out.append(digits, end);
      break;
    }
    case FieldKind::Real: AppendReal(out, field.Real()); break;
    case FieldKind::Text:
    case FieldKind::Blob: {
      const bool blob = field.Kind() == FieldKind::Blob;
      const std::string_view bytes = field.Bytes();
      out += '"';
      // Parts cut where a character begins (a multiple of 3 bytes for base64).
      for (std::size_t at = 0; at < bytes.size();) {
        // A full blob part is 16383 bytes, which encodes without padding, so the joined parts form
        // one base64 text. A text part shrinks while the byte after it is a UTF-8 continuation
        // byte: a three-byte character starting at 16383 moves whole to the next part. Keeping n
        // above zero ensures progress even on malformed text.
        std::size_t n = std::min(bytes.size() - at, kPartBytes - (blob ? kPartBytes % 3 : 0));
        if (!blob)
          while (at + n < bytes.size() && n > 1 && (static_cast<unsigned char>(bytes[at + n]) & 0xC0) == 0x80)
            --n;
        const std::string_view part = bytes.substr(at, n);
        if (blob)
          AppendBase64(out, part);
        else
          AppendEscaped(out, part);
        at += n;
        pieces.FlushIfFull();
      }
      pieces.Text() += '"';
      break;
    }
  }
}

}  // namespace

void WriteJsonRows(Recordset& rs, JsonRowsLayout layout, RecordSink& sink) {
  try {
    Pieces pieces(sink);
    std::string& out = pieces.Text();
    const bool array = layout == JsonRowsLayout::Array;
    // The state is tested first, so a closed recordset is never asked for its position. Without
    // rows the array layout gives "[]" and the other layout gives nothing.
    const bool rows = rs.State() != adStateClosed && !rs.Eof() && !rs.Bof();
    if (array) out += rows ? "[\n" : "[]\n";
    if (rows) {
      // The text before each value, names escaped, is made once.
      std::vector<Field> fields;
      std::vector<std::string> before;
      for (const Field field : rs.Fields()) {
        // The opening brace belongs to the first key, as in {"id": and then ,"name": for the next
        // one.
        std::string key = fields.empty() ? "{" : ",";
        AppendJsonString(key, ToUtf8(field.Name()));
        before.push_back(key + ":");
        fields.push_back(field);
      }
      for (bool first = true; !rs.Eof() && !rs.Bof(); first = false) {
        if (array && !first) out += ",\n";
        // Without fields no key brings the opening brace, so it is added here and the row becomes
        // {}.
        if (fields.empty()) out += '{';
        for (std::size_t i = 0; i < fields.size(); ++i) {
          out += before[i];
          AppendValue(pieces, fields[i]);
        }
        out += '}';
        if (!array) out += '\n';
        pieces.FlushIfFull();
        rs.MoveNext();
      }
      if (array) out += "\n]\n";
    }
    // Pieces has no flushing destructor, so the last partial piece goes out only through this
    // call.
    pieces.Flush();
  } catch (const std::bad_alloc&) {
    throw RuntimeError(err::OutOfMemory);
  }
}

}  // namespace vessa::cli
