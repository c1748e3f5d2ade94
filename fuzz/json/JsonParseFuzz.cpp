// Fuzz target for ParseJson: any input must parse without crashing; a tree read without
// messages must write and read back to the same tree (integers and doubles compared by
// value, since 1e5 writes as 100000).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/JSON.h"
#include "text/Utf.h"

namespace {

using vessa::Value;

bool Same(const Value& a, const Value& b) {
  if (a.IsNumber() && b.IsNumber()) return vessa::ToNumber(a) == vessa::ToNumber(b);
  if (a.GetKind() != b.GetKind()) return false;
  switch (a.GetKind()) {
    case Value::Kind::Text: return a.AsText() == b.AsText();
    case Value::Kind::Bool: return a.AsBool() == b.AsBool();
    case Value::Kind::Object: break;
    default: return true;
  }
  if (const vessa::Dictionary* da = a.AsDictionary()) {
    const vessa::Dictionary* db = b.AsDictionary();
    if (!db || da->Count() != db->Count()) return false;
    for (int32_t i = 0; i < da->Count(); ++i)
      if (da->KeyAt(i) != db->KeyAt(i) || !Same(da->ItemAt(i), db->ItemAt(i))) return false;
    return true;
  }
  const vessa::Collection* ca = a.AsCollection();
  const vessa::Collection* cb = b.AsCollection();
  if (!ca || !cb || ca->Count() != cb->Count()) return false;
  for (int32_t i = 1; i <= ca->Count(); ++i)
    if (!Same(ca->Item(i), cb->Item(i))) return false;
  return true;
}

// Trees the text format cannot carry back: keys are written unescaped, so one holding
// a double quote changes on reading; an integral double of 2^31 or more writes as plain
// digits, which read as an out-of-range 32-bit integer.
bool RoundTrips(const Value& v) {
  if (v.IsDouble()) {
    const double d = std::fabs(v.AsDouble());
    return !(d >= 2147483648.0 && d < 1e21 && d == std::floor(d));
  }
  if (const vessa::Dictionary* d = v.AsDictionary()) {
    for (const auto& e : d->Entries())
      if (e.Key.AsText().find(u'"') != std::u16string_view::npos || !RoundTrips(e.Item)) return false;
  } else if (const vessa::Collection* c = v.AsCollection()) {
    for (const Value& item : *c)
      if (!RoundTrips(item)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = vessa::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const Value v = vessa::ParseJson(text);
  if (!vessa::LastParseError().empty() || v.IsNothing() || !RoundTrips(v)) return 0;
  const std::u16string written = vessa::ToJsonText(v);
  const Value again = vessa::ParseJson(written);
  if (!vessa::LastParseError().empty() || !Same(v, again)) std::abort();
  if (vessa::ToJsonText(again) != written) std::abort();
  return 0;
}
