// Automation objects: created by their ProgID from a registry and called late-bound by
// name, with arguments passed by reference, as the windows hand work to outside parts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vessa {

/// "ActiveX component can't create object": the ProgID is unknown or its object cannot be had.
constexpr int kCannotCreateObject = 429;

/// A late-bound value: empty, a text, a 16-bit or 32-bit integer, or a truth value.
using AutoValue = std::variant<std::monostate, std::u16string, std::int16_t, std::int32_t, bool>;

/// An object reached by member name. Names match without regard to ASCII letter case.
/// Failures are RuntimeErrors (438 for an unknown member, 450 for a wrong argument count,
/// 13 for an argument of the wrong kind).
class AutomationObject {
 public:
  virtual ~AutomationObject() = default;
  /// Calls a method; every argument is a reference the object may read and change.
  virtual AutoValue Call(std::u16string_view name, std::span<AutoValue* const> args) = 0;
  /// Sets a property; by default there is none (438).
  virtual void Let(std::u16string_view name, const AutoValue& value);
};

/// Calls a method with the given variables, each passed by reference.
template <class... Args>
AutoValue CallByRef(AutomationObject& object, std::u16string_view name, Args&... args) {
  AutoValue* refs[] = {&args..., nullptr};
  return object.Call(name, std::span<AutoValue* const>(refs, sizeof...(Args)));
}

/// Whether a member name is the given one, ASCII letters compared without case.
bool SameMemberName(std::u16string_view a, std::u16string_view b);

/// The text of an argument; RuntimeError 13 when it is not a text.
const std::u16string& ArgText(const AutoValue* arg);
/// The integer value of an argument (16-bit, 32-bit or truth value); RuntimeError 13 otherwise.
std::int32_t ArgInteger(const AutoValue* arg);

/// Maps ProgIDs to factories. Each CreateObject makes a fresh instance.
class AutomationRegistry {
 public:
  /// A factory may return null when the object cannot be had (for instance, not configured).
  using Factory = std::function<std::unique_ptr<AutomationObject>()>;

  /// Registers (or replaces) a ProgID; ProgIDs match without regard to ASCII letter case.
  void Register(std::u16string progId, Factory factory);
  /// A new instance; RuntimeError 429 when the ProgID is unknown or its factory gives none.
  std::unique_ptr<AutomationObject> CreateObject(std::u16string_view progId) const;

 private:
  std::vector<std::pair<std::u16string, Factory>> m_factories;
};

}  // namespace vessa
