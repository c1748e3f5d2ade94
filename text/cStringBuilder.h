// cStringBuilder: a growable UTF-16 text buffer whose reported capacity grows in whole
// chunks (8192 characters by default).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vessa {

/// Accumulates text piece by piece. Positions and sizes count UTF-16 code units.
///
/// `Capacity` follows the chunk rule exactly (it grows only when a text does not fit,
/// by as many whole chunks as needed), while the storage behind it grows
/// geometrically, so appending stays amortised constant time however small the chunk.
/// The spare room beyond `Length` is never observable: `Find` searches the contents.
/// Running out of memory in any operation raises run-time error 7; the contents are
/// then as they were.
class cStringBuilder {
 public:
  cStringBuilder() = default;

  int32_t Length() const noexcept { return static_cast<int32_t>(m_text.size()); }
  int32_t Capacity() const noexcept { return m_capacityBytes / 2; }
  int32_t ChunkSize() const noexcept { return m_chunkBytes / 2; }
  /// Sets the growth step; a step below 1 (or too large) raises error 5 and the step
  /// stays as it was.
  void ChunkSize(int32_t chars);

  /// A copy of the contents.
  std::u16string toString() const;
  /// The contents without a copy; valid until the next change.
  std::u16string_view View() const noexcept { return m_text; }
  /// Moves the contents out and leaves the builder as after `Clear`.
  std::u16string TakeString();

  /// Replaces the whole contents; the capacity never shrinks here (an empty text
  /// clears).
  void TheString(std::u16string_view text);
  void Clear() noexcept;
  void Append(std::u16string_view text);
  void Append(char16_t ch);
  void AppendByVal(std::u16string text) { Append(std::u16string_view(text)); }
  void AppendNL(std::u16string_view text);

  /// Inserts before the 0-based index; error 9 when the index is outside 0..Length.
  void Insert(int32_t index, std::u16string_view text);
  void InsertByVal(int32_t index, std::u16string text) { Insert(index, std::u16string_view(text)); }
  /// Removes count characters from the 0-based index; error 9 when the range does not
  /// lie within the contents.
  void Remove(int32_t index, int32_t count);
  /// 1-based position of the first occurrence at or after start (start <= 0 means the
  /// first character), 0 when none. compareMode 0 compares code units, 1 ignores
  /// letter case by Unicode's simple case folding (text/CaseFolding.h), in every
  /// script. An empty text is never found.
  int32_t Find(std::u16string_view text, int32_t start = 0, int32_t compareMode = 0) const;
  /// Gives back whole chunks of spare room, keeping more than 0 and at most one chunk.
  void HeapMinimize();

 private:
  // The capacity that fits needBytes by the chunk rule; error 7 past the 32-bit sizes.
  int32_t CapacityFor(int64_t needBytes) const;

  std::u16string m_text;         // the contents; its size is LengthBytes / 2
  int32_t m_chunkBytes = 16384;  // ChunkSize * 2
  int32_t m_capacityBytes = 0;   // reported capacity, whole chunks
};

}  // namespace vessa
