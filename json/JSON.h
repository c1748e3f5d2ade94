// Module JSON: the lenient parser with its module-wide error text, and the serializer
// with its two text escapers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "json/Collection.h"
#include "json/Dictionary.h"
#include "json/Value.h"
#include "json/ValueArray.h"

namespace vessa {

/// Containers nested deeper than this are not read (a raised failure: the innermost
/// reader records "Nesting too deep" and the readers around it read on) and are not
/// written (run-time error 28).
constexpr int kMaxJsonDepth = 1000;

/// Parses JSON text leniently and returns a reference to the top-level Dictionary or
/// Collection, or Nothing when the first significant character is neither "{" nor "["
/// (the error text is then "Invalid JSON"). Never raises: problems are recorded in the
/// error text, and the result holds what was read before each of them. Text after the
/// top-level value is ignored. Running out of memory raises run-time error 7.
Value ParseJson(std::u16string_view text);

/// ParseJson of UTF-8 bytes, read in place: the same tree and the same error text
/// (positions and quoted text in UTF-16 code units) as ParseJson(ToUtf16(bytes)),
/// without a UTF-16 copy of the whole text.
Value ParseJsonUtf8(std::string_view bytes);

/// The index of the first character from `from` on that the parser passes over as it
/// passes blanks: spaces, tabs, line breaks, "(" and ")", "//" comments to the line end
/// and "/*" comments to "*/"; the size of the text when all of the rest is such.
std::size_t SkipJsonBlanks(std::u16string_view text, std::size_t from) noexcept;

/// Every message the latest parse on this thread recorded, each ending with CR LF
/// (except the bare "Invalid JSON"); empty when the parse went well. Each thread has
/// its own error text.
const std::u16string& LastParseError() noexcept;
/// One message of LastParseError(): where its text lies there (without its CR LF) and
/// the 1-based position, in UTF-16 code units of the text read, at which the parser
/// recorded it. The text may hold CR LF of its own where it quotes the input.
struct ParseMessage {
  uint32_t offset, length;
  size_t position;
};
/// The messages of LastParseError(), in order; valid until the next parse on the thread.
std::span<const ParseMessage> LastParseMessages() noexcept;
/// Empties the error text and its messages.
void ClearLastParseError() noexcept;

/// Compact JSON text of a value: Dictionary as an object (keys written unescaped),
/// Collection and ValueArray as arrays, texts escaped by EscapeJsonText, dates quoted,
/// numbers in their text form; the empty value, Nothing and other objects write
/// nothing. Nesting beyond kMaxJsonDepth (a container that holds itself, for one)
/// raises run-time error 28 and no text is returned. Doubles and singles that are not
/// finite write as null. Running out of memory raises error 7 here and in the other
/// writers below.
std::u16string ToJsonText(const Value& value);

/// ToJsonText as UTF-8 bytes, written so without a UTF-16 copy: the same bytes as
/// ToUtf8(ToJsonText(value)). All but the keys (which are written unescaped) is ASCII.
std::string ToJsonUtf8(const Value& value);
/// The same bytes handed to sink in pieces (of about 64 KiB) as they are written, so
/// that no copy of the whole text is held. Raises what ToJsonText raises; the sink may
/// then have had part of the text.
void WriteJsonUtf8(const Value& value, const std::function<void(std::string_view)>& sink);

/// The text with JSON escapes ("\"", "\\", "\/", \b \f \n \r \t; other codes outside
/// 32..126 as \u and four uppercase hex digits), without surrounding quotes.
std::u16string EscapeJsonText(std::u16string_view text);

/// The text with the escapes of the record export: \b \t \n \f \r, "\"", "\'", "\\",
/// "{" and "}" as \u007B and \u007D, other codes outside 32..127 as \u and four
/// uppercase hex digits; "/" and code 127 stay as they are.
std::u16string EscapeRecordText(std::u16string_view text);

/// JSON text of the part of the array below the given subscripts of its outer
/// dimensions: dimension is 1 for the whole array. An element whose writing fails
/// contributes the empty text; this raises nothing but running out of memory.
std::u16string WriteArrayDimension(const ValueArray& array, int32_t dimension,
                                   std::span<const int32_t> subscripts);

}  // namespace vessa
