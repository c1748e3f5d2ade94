// ExportRecordset and ExportDelimitedRecords: the record JSON shape.
#include "json/RecordExport.h"

#include <algorithm>
#include <exception>
#include <string>

#include "json/JSON.h"
#include "json/NumberText.h"
#include "platform/Recordset.h"
#include "text/RuntimeError.h"
#include "text/cStringBuilder.h"

namespace vessa {

namespace {

// Builds the whole record text in one string builder. Both exporters run the same sequence:
// BeginRecords once, NextRecord ahead of each record's braces, AppendField for each name and
// value, then EndRecords with the final count. The count is the exporter's own local, raised just
// before NextRecord sees it. The two differ on failure: the recordset export turns an exception
// into the empty text, while the delimited export lets its error reach the caller.
constexpr std::u16string_view kHead = u"( {\"Records\": [";
constexpr std::u16string_view kLineBreak = u"\r\n";
constexpr std::u16string_view kArrayEnd = u"], ";
constexpr std::u16string_view kCountHead = u"\"RecordCount\":\"";
constexpr std::u16string_view kTail = u"\" } )";

void AppendField(cStringBuilder& out, std::u16string_view name, std::u16string_view value) {
  out.Append(u'"');
  out.Append(name);
  out.Append(u"\":\"");
  out.Append(EscapeRecordText(value));
  out.Append(u'"');
}

// The head goes in first and the tail after the records, so the records are never
// copied into a second builder.
void BeginRecords(cStringBuilder& out) {
  out.Append(kHead);
  out.Append(kLineBreak);
}

// The count is the number of the record about to be written, starting at 1, so the separator
// precedes the second and later records and none trails the last.
void NextRecord(cStringBuilder& out, int64_t count) {
  if (count > 1) {
    out.Append(u',');
    out.Append(kLineBreak);
  }
}

std::u16string EndRecords(cStringBuilder& out, int64_t count) {
  char digits[kNumberTextMax];
  const int n = FormatInteger(count, digits);
  out.Append(kLineBreak);
  out.Append(kArrayEnd);
  out.Append(kCountHead);
  for (int i = 0; i < n; ++i) out.Append(static_cast<char16_t>(digits[i]));
  out.Append(kTail);
  return out.TakeString();
}

}  // namespace

std::u16string ExportRecordset(Recordset* recordset) {
  try {
    // Thrown inside the try, so a null recordset ends in the catch below and the caller sees the
    // empty text, not an error.
    if (!recordset) throw RuntimeError(err::ObjectRequired);
    Recordset& rs = *recordset;
    if (rs.State() == adStateClosed) return u"null";
    if (rs.Eof() || rs.Bof()) return u"null";
    cStringBuilder records;
    BeginRecords(records);
    int64_t count = 0;
    while (!rs.Eof() && !rs.Bof()) {
      NextRecord(records, ++count);
      records.Append(u'{');
      bool first = true;
      for (const Field field : rs.Fields()) {
        if (!first) records.Append(u',');
        first = false;
        if (field.Kind() == FieldKind::Text) {
          // The text straight from the engine, without a tagged value in between.
          AppendField(records, field.Name(), field.Text());
          continue;
        }
        const Value value = field.Value();
        // TextForm raises error 94 for Null, which would end the whole export, so Null becomes the
        // empty text first.
        AppendField(records, field.Name(), value.IsNull() ? std::u16string() : TextForm(value));
      }
      records.Append(u'}');
      rs.MoveNext();
    }
    return EndRecords(records, count);
  } catch (const std::exception&) {
    return {};
  }
}

std::u16string ExportDelimitedRecords(std::u16string_view text) {
  if (text.empty()) return u"null";
  cStringBuilder records;
  BeginRecords(records);
  int64_t count = 0;
  size_t pieceStart = 0;
  for (;;) {
    // Without another "|" find gives npos, and min turns that into text.size(), the mark of the
    // last piece. For "a~1|b~2" the ends are 3 and then 7, the size.
    const size_t pieceEnd = std::min(text.find(u'|', pieceStart), text.size());
    const std::u16string_view piece = text.substr(pieceStart, pieceEnd - pieceStart);
    NextRecord(records, ++count);
    records.Append(u'{');
    // An empty piece has no parts at all; otherwise names and values alternate.
    size_t partStart = 0;
    bool first = true;
    // Equality stays in the loop so that a trailing "~" opens a name: "a~1~" comes round with
    // partStart 4, the size, and raises the error. "a~" leaves partStart at 3, past size 2, and
    // gives "a" an empty value.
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
    // Tested after the record is written, so a closing "|" still yields a last, empty record:
    // "a~1|" counts 2.
    if (pieceEnd == text.size()) break;
    pieceStart = pieceEnd + 1;
  }
  return EndRecords(records, count);
}

}  // namespace vessa
