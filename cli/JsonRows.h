// The rows of a recordset as plain JSON, for tools such as jq: an array of objects, or
// one object a line.
#pragma once

namespace vessa {
class Recordset;
class RecordSink;
}  // namespace vessa

namespace vessa::cli {

enum class JsonRowsLayout {
  Array,  ///< "[" and "]" on lines of their own, one object a line between them, "," after each but the last
  Lines,  ///< one object a line (JSON lines), nothing for no rows
};

/// Writes the rows from the current one to the end, each an object of the column names
/// (escaped) and typed values: integers and reals as numbers (a real always with "." or
/// an exponent, an infinite one as 9e999 or -9e999, as the engine's own JSON writes it),
/// texts as strings (malformed UTF-8 as U+FFFD), NULL as null, blobs as base64 strings.
/// Pieces of at most about 64 KiB go to the sink as they are made, so memory does not
/// grow with the number of rows. Failures are raised as WriteRecordset raises them.
void WriteJsonRows(Recordset& recordset, JsonRowsLayout layout, RecordSink& sink);

}  // namespace vessa::cli
