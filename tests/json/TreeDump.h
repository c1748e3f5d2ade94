// Test helper: a parsed tree written with its kinds, so that 1 and 1.0, the empty
// value and the empty text stay apart.
#pragma once

#include <string>

#include "json/JSON.h"
#include "text/Utf.h"

namespace vessa::testing {

// {key=value;...} for a Dictionary, [value,...] for a Collection, i:1, d:2.5, "text"
// (raw), true/false, null, empty, nothing.
inline std::string Dump(const Value& v) {
  if (const Dictionary* d = v.AsDictionary()) {
    std::string out = "{";
    for (const auto& e : d->Entries()) {
      if (out.size() > 1) out += ';';
      out += ToUtf8(e.Key.AsText()) + "=" + Dump(e.Item);
    }
    return out + "}";
  }
  if (const Collection* c = v.AsCollection()) {
    std::string out = "[";
    for (const Value& item : *c) {
      if (out.size() > 1) out += ',';
      out += Dump(item);
    }
    return out + "]";
  }
  switch (v.GetKind()) {
    case Value::Kind::Int32: return "i:" + ToUtf8(TextForm(v));
    case Value::Kind::Double: return "d:" + ToUtf8(TextForm(v));
    case Value::Kind::Text: return "\"" + ToUtf8(v.AsText()) + "\"";
    case Value::Kind::Bool: return v.AsBool() ? "true" : "false";
    case Value::Kind::Null: return "null";
    case Value::Kind::Empty: return "empty";
    case Value::Kind::Object: return v.IsNothing() ? "nothing" : "object";
    default: return "other";
  }
}

}  // namespace vessa::testing
