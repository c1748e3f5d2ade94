// The record export of module JSON: database records, or records packed in one text
// with "|" and "~", as one text of a fixed JSON shape wrapped in parentheses.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

class Recordset;

/// The records from the current one to the end, each field a JSON string escaped by
/// EscapeRecordText (names unescaped), and their count:
///   ( {"Records": [ CR LF {"f":"v",...}, CR LF ... CR LF ], "RecordCount":"n" } )
/// A closed recordset, or one without a current record, gives "null". Any failure
/// while reading (no recordset, a field that cannot be read, a failing MoveNext,
/// running out of memory) ends the export and gives the empty text. Integers are
/// written as plain digits, reals in the shortest form that reads back to the same
/// double, blobs as lower-case hexadecimal, NULL as "".
std::u16string ExportRecordset(Recordset* recordset);

/// Takes the text of a record export piece by piece, in order. Every piece is UTF-8
/// that ends on a whole character, at most 64 KiB long.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  /// The next piece; raising ends the export.
  virtual void Write(std::string_view utf8) = 0;
};

/// The text of ExportRecordset(&recordset), written to the sink as it is made, in
/// memory that does not grow with the number or the size of the records. Failures are
/// raised rather than swallowed: the recordset's own, run-time error 7 when memory
/// runs out, and whatever the sink raises; the sink has then taken a beginning of the
/// text.
void WriteRecordset(Recordset& recordset, RecordSink& sink);

/// The same shape for records separated by "|", each a list of name~value~name~value
/// parts; an empty record gives {}. The empty text gives "null". A record with an odd
/// number of parts raises run-time error 9 (its last name has no value).
std::u16string ExportDelimitedRecords(std::u16string_view text);

}  // namespace vessa
