// ExportRecordset and ExportDelimitedRecords: the record JSON shape. Recordsets are
// written by one streaming writer; ExportRecordset collects what it writes.
#include "adapters/data/RecordExport.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "adapters/data/Recordset.h"
#include "json/JSON.h"
#include "json/NumberText.h"
#include "text/Hex.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"
#include "text/cStringBuilder.h"

namespace vessa {

namespace {

constexpr std::string_view kHead = "( {\"Records\": [";
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kRecordBreak = ",\r\n";
constexpr std::string_view kArrayEnd = "], ";
constexpr std::string_view kCountHead = "\"RecordCount\":\"";
constexpr std::string_view kTail = "\" } )";
constexpr std::string_view kNull = "null";

// ---- The streaming writer -------------------------------------------------------

constexpr size_t kPieceBytes = 64 * 1024;
// Non-ASCII text is decoded and escaped in runs of at most this many bytes.
constexpr size_t kRunBytes = 256;

// What EscapeRecordText makes of each ASCII character, taken from it once, so the
// rules stay in one place.
struct AsciiEscapes {
  char text[128][8];
  uint8_t size[128];
  bool plain[256];  // written as it stands
};

const AsciiEscapes& Escapes() {
  static const AsciiEscapes table = [] {
    AsciiEscapes t{};
    for (char16_t c = 0; c < 128; ++c) {
      const std::u16string e = EscapeRecordText(std::u16string_view(&c, 1));
      t.size[c] = static_cast<uint8_t>(e.size());
      for (size_t i = 0; i < e.size() && i < sizeof t.text[c]; ++i) t.text[c][i] = static_cast<char>(e[i]);
      t.plain[c] = e.size() == 1 && e[0] == c;
    }
    return t;
  }();
  return table;
}

// Where a run of non-ASCII bytes may be cut so that decoding the two parts apart gives
// what decoding them together gives: before a byte that no sequence takes as its
// continuation.
bool CutsCleanly(const unsigned char* p, size_t start, size_t at) {
  if ((p[at] & 0xC0) != 0x80) return true;
  for (size_t k = 1; k <= 3 && k <= at - start; ++k)
    if (p[at - k] >= 0xC0) return false;
  return true;
}

// Collects output in one fixed buffer and hands it to the sink when full, never
// cutting a character in two.
class PieceWriter {
 public:
  explicit PieceWriter(RecordSink& sink) : m_sink(sink), m_buf(new char[kPieceBytes]) {}

  void Put(std::string_view s) {
    while (s.size() > kPieceBytes - m_len) {
      const size_t n = kPieceBytes - m_len;
      std::memcpy(m_buf.get() + m_len, s.data(), n);
      m_len += n;
      s.remove_prefix(n);
      Flush();
    }
    std::memcpy(m_buf.get() + m_len, s.data(), s.size());
    m_len += s.size();
  }
  /// Room for n bytes (n well below the piece size) at the end of the buffer; Advance
  /// then counts what was written there.
  char* Room(size_t n) {
    if (kPieceBytes - m_len < n) Flush();
    return m_buf.get() + m_len;
  }
  void Advance(size_t n) { m_len += n; }

  void Finish() {
    if (m_len) m_sink.Write(std::string_view(m_buf.get(), m_len));
    m_len = 0;
  }

 private:
  // Only field names carry multi-byte characters here, and they are well formed: a
  // lead byte whose sequence is not complete waits for the next piece.
  void Flush() {
    size_t cut = m_len;
    for (size_t k = 1; k <= 3 && k <= m_len; ++k) {
      const auto b = static_cast<unsigned char>(m_buf[m_len - k]);
      if ((b & 0xC0) == 0x80) continue;
      if (b >= 0xC0 && static_cast<size_t>(b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2) > k) cut = m_len - k;
      break;
    }
    m_sink.Write(std::string_view(m_buf.get(), cut));
    std::memmove(m_buf.get(), m_buf.get() + cut, m_len - cut);
    m_len -= cut;
  }

  RecordSink& m_sink;
  std::unique_ptr<char[]> m_buf;
  size_t m_len = 0;
};

// EscapeRecordText of the UTF-8 text, decoded as ToUtf16 decodes it, without making
// the whole text in UTF-16.
void PutEscaped(PieceWriter& out, std::string_view text) {
  const AsciiEscapes& t = Escapes();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && t.plain[p[j]]) ++j;
    if (j > i) {
      out.Put(text.substr(i, j - i));
      i = j;
      continue;
    }
    if (p[i] < 0x80) {
      std::memcpy(out.Room(8), t.text[p[i]], t.size[p[i]]);
      out.Advance(t.size[p[i]]);
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < n && p[end] >= 0x80 && end - i < kRunBytes) ++end;
    // A clean cut lies within three bytes before the bound, well after i.
    if (end < n && p[end] >= 0x80)
      while (!CutsCleanly(p, i, end)) --end;
    // Every code unit of the run is above 127: EscapeRecordText writes each as \u and
    // four upper-case hex digits (the tests hold the two to the same text). The shared
    // digits indexed by hand, as the serializer's hot loop does.
    constexpr auto& kHex = kHexDigits<char>[static_cast<std::size_t>(HexCase::Upper)];
    const std::u16string units = ToUtf16(text.substr(i, end - i));
    char* o = out.Room(6 * units.size());
    for (const char16_t c : units) {
      o[0] = '\\';
      o[1] = 'u';
      o[2] = kHex[c >> 12];
      o[3] = kHex[(c >> 8) & 15];
      o[4] = kHex[(c >> 4) & 15];
      o[5] = kHex[c & 15];
      o += 6;
    }
    out.Advance(6 * units.size());
    i = end;
  }
}

void PutValue(PieceWriter& out, const Field& field) {
  switch (field.Kind()) {
    case FieldKind::Integer: out.Advance(FormatInteger(field.Integer(), out.Room(kNumberTextMax))); break;
    // Digits, ".", "e", signs and the names of the non-finite values: nothing to escape.
    case FieldKind::Real: out.Advance(FormatDouble(field.Real(), out.Room(kNumberTextMax))); break;
    case FieldKind::Text: PutEscaped(out, field.Bytes()); break;
    case FieldKind::Blob: {
      constexpr size_t kBytes = 4096;
      const std::string_view bytes = field.Bytes();
      for (size_t at = 0; at < bytes.size(); at += kBytes) {
        const std::string_view part = bytes.substr(at, kBytes);
        WriteLowerHex(part, out.Room(2 * part.size()));
        out.Advance(2 * part.size());
      }
      break;
    }
    case FieldKind::Null: break;
  }
}

void PutCountAndTail(PieceWriter& out, int64_t count) {
  out.Put(kLineBreak);
  out.Put(kArrayEnd);
  out.Put(kCountHead);
  out.Advance(FormatInteger(count, out.Room(kNumberTextMax)));
  out.Put(kTail);
}

void WriteRecords(Recordset& rs, PieceWriter& out) {
  if (rs.State() == adStateClosed || rs.Eof() || rs.Bof()) {
    out.Put(kNull);
    return;
  }
  // The fields and their names stay the same from record to record: the text before
  // each value is made once.
  const FieldCollection fieldSet = rs.Fields();
  std::vector<Field> fields;
  std::vector<std::string> before;
  for (const Field field : fieldSet) {
    before.push_back((fields.empty() ? "{\"" : "\",\"") + ToUtf8(field.Name()) + "\":\"");
    fields.push_back(field);
  }
  out.Put(kHead);
  out.Put(kLineBreak);
  int64_t count = 0;
  while (!rs.Eof() && !rs.Bof()) {
    if (++count > 1) out.Put(kRecordBreak);
    if (fields.empty()) out.Put("{}");
    for (size_t i = 0; i < fields.size(); ++i) {
      out.Put(before[i]);
      PutValue(out, fields[i]);
    }
    if (!fields.empty()) out.Put("\"}");
    rs.MoveNext();
  }
  PutCountAndTail(out, count);
}

// Collects the pieces in a string builder, as ExportRecordset returns its text.
class BuilderSink final : public RecordSink {
 public:
  void Write(std::string_view utf8) override { m_text.Append(ToUtf16(utf8)); }
  std::u16string Take() { return m_text.TakeString(); }

 private:
  cStringBuilder m_text;
};

// ---- The delimited records ------------------------------------------------------

void AppendAscii(cStringBuilder& out, std::string_view ascii) {
  for (const char c : ascii) out.Append(static_cast<char16_t>(c));
}

void AppendField(cStringBuilder& out, std::u16string_view name, std::u16string_view value) {
  out.Append(u'"');
  out.Append(name);
  out.Append(u"\":\"");
  out.Append(EscapeRecordText(value));
  out.Append(u'"');
}

}  // namespace

void WriteRecordset(Recordset& recordset, RecordSink& sink) {
  try {
    PieceWriter out(sink);
    WriteRecords(recordset, out);
    out.Finish();
  } catch (const std::bad_alloc&) {
    throw RuntimeError(err::OutOfMemory);
  }
}

std::u16string ExportRecordset(Recordset* recordset) {
  try {
    if (!recordset) throw RuntimeError(err::ObjectRequired);
    BuilderSink sink;
    WriteRecordset(*recordset, sink);
    return sink.Take();
  } catch (const std::exception&) {
    return {};
  }
}

std::u16string ExportDelimitedRecords(std::u16string_view text) {
  if (text.empty()) return u"null";
  try {
    cStringBuilder records;
    AppendAscii(records, kHead);
    AppendAscii(records, kLineBreak);
    int64_t count = 0;
    size_t pieceStart = 0;
    for (;;) {
      const size_t pieceEnd = std::min(text.find(u'|', pieceStart), text.size());
      const std::u16string_view piece = text.substr(pieceStart, pieceEnd - pieceStart);
      if (++count > 1) AppendAscii(records, kRecordBreak);
      records.Append(u'{');
      // An empty piece has no parts at all; otherwise names and values alternate.
      size_t partStart = 0;
      bool first = true;
      while (!piece.empty() && partStart <= piece.size()) {
        const size_t nameEnd = std::min(piece.find(u'~', partStart), piece.size());
        if (nameEnd == piece.size())
          throw RuntimeError(
              err::SubscriptOutOfRange,
              "Subscript out of range: record " + std::to_string(count) + " has a name without a value");
        const size_t valueStart = nameEnd + 1;
        const size_t valueEnd = std::min(piece.find(u'~', valueStart), piece.size());
        if (!first) records.Append(u',');
        first = false;
        AppendField(records, piece.substr(partStart, nameEnd - partStart),
                    piece.substr(valueStart, valueEnd - valueStart));
        partStart = valueEnd + 1;
      }
      records.Append(u'}');
      if (pieceEnd == text.size()) break;
      pieceStart = pieceEnd + 1;
    }
    char digits[kNumberTextMax];
    AppendAscii(records, kLineBreak);
    AppendAscii(records, kArrayEnd);
    AppendAscii(records, kCountHead);
    AppendAscii(records, std::string_view(digits, FormatInteger(count, digits)));
    AppendAscii(records, kTail);
    return records.TakeString();
  } catch (const std::bad_alloc&) {
    throw RuntimeError(err::OutOfMemory);
  }
}

}  // namespace vessa
