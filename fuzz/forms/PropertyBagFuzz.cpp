// Fuzzes the text form of stored control settings: any input parses or gives a
// positioned error, and what parses writes back to a text that parses to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "forms/PropertyBag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = vessa::ParsePropertySections(text);
  auto* sections = std::get_if<std::vector<vessa::PropertySection>>(&parsed);
  if (!sections) {
    if (std::get<vessa::ParseError>(parsed).Line < 1) std::abort();
    return 0;
  }
  const std::string written = vessa::PropertySectionsToText(*sections);
  auto again = vessa::ParsePropertySections(written);
  auto* reread = std::get_if<std::vector<vessa::PropertySection>>(&again);
  if (!reread || vessa::PropertySectionsToText(*reread) != written) std::abort();
  return 0;
}
