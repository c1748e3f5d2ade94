// The automation-object registry and late-binding helpers.
#include "platform/automation/Automation.h"

#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {

namespace {
// Keeps factories of automation objects under their program IDs, creates objects from them, and
// checks the types of call arguments. Registering and creating compare IDs through the same
// folding of ASCII letters, and a factory must be registered before its object is asked for.
// Failures are thrown as RuntimeError.
char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
}  // namespace

bool SameMemberName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

void AutomationObject::Let(std::u16string_view, const AutoValue&) {
  throw RuntimeError(err::NoSuchMember);
}

const std::u16string& ArgText(const AutoValue* arg) {
  if (!arg || !std::holds_alternative<std::u16string>(*arg)) throw RuntimeError(err::TypeMismatch);
  return std::get<std::u16string>(*arg);
}

std::int32_t ArgInteger(const AutoValue* arg) {
  if (arg) {
    if (auto* i16 = std::get_if<std::int16_t>(arg)) return *i16;
    if (auto* i32 = std::get_if<std::int32_t>(arg)) return *i32;
    // True becomes -1, as in Visual Basic, not the 1 of C++.
    if (auto* b = std::get_if<bool>(arg)) return *b ? -1 : 0;
  }
  throw RuntimeError(err::TypeMismatch);
}

void AutomationRegistry::Register(std::u16string progId, Factory factory) {
  for (auto& [id, f] : m_factories) {
    if (SameMemberName(id, progId)) {
      // An ID that differs only in ASCII case replaces the factory and keeps the earlier spelling,
      // so the list holds no duplicates.
      f = std::move(factory);
      return;
    }
  }
  m_factories.emplace_back(std::move(progId), std::move(factory));
}

std::unique_ptr<AutomationObject> AutomationRegistry::CreateObject(std::u16string_view progId) const {
  for (const auto& [id, factory] : m_factories) {
    if (!SameMemberName(id, progId)) continue;
    // An empty factory, or one that returns null, ends in the same error as an unknown ID.
    if (auto object = factory ? factory() : nullptr) return object;
    break;
  }
  throw RuntimeError(kCannotCreateObject, "ActiveX component can't create object: " + ToUtf8(progId));
}

}  // namespace vessa
