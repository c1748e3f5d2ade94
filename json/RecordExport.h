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
/// while reading (no recordset, a field that cannot be read, a failing MoveNext) ends
/// the export and gives the empty text. Integers are written as plain digits, reals
/// in the shortest form that reads back to the same double, NULL as "".
std::u16string ExportRecordset(Recordset* recordset);

/// The same shape for records separated by "|", each a list of name~value~name~value
/// parts; an empty record gives {}. The empty text gives "null". A record with an odd
/// number of parts raises run-time error 9 (its last name has no value).
std::u16string ExportDelimitedRecords(std::u16string_view text);

}  // namespace vessa
