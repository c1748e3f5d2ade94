// Run-time error raised to callers by the string builder, the JSON containers and the
// script interpreter: an error number and its description.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace vessa {

/// Error numbers the system raises.
namespace err {
constexpr int InvalidProcedureCall = 5;  ///< "Invalid procedure call or argument"
constexpr int Overflow = 6;              ///< "Overflow"
constexpr int OutOfMemory = 7;           ///< "Out of memory"
constexpr int SubscriptOutOfRange = 9;   ///< "Subscript out of range"
constexpr int TypeMismatch = 13;         ///< "Type mismatch"
constexpr int OutOfStackSpace = 28;      ///< "Out of stack space"
constexpr int ObjectRequired = 424;      ///< "Object required"
constexpr int NoSuchMember = 438;        ///< "Object doesn't support this property or method"
constexpr int WrongArgumentCount = 450;  ///< "Wrong number of arguments or invalid property assignment"
constexpr int KeyAlreadyExists =
    457;  ///< "This key is already associated with an element of this collection"
}  // namespace err

/// The standard description of an error number; "Application-defined or object-defined
/// error" for numbers without one.
const char* StandardDescription(int number) noexcept;

/// A run-time error: a number and a description (UTF-8).
class RuntimeError : public std::exception {
 public:
  /// An error with the standard description of its number.
  explicit RuntimeError(int number);
  RuntimeError(int number, std::string description);

  int Number() const noexcept { return m_number; }
  const std::string& Description() const noexcept { return m_description; }
  const char* what() const noexcept override { return m_description.c_str(); }

 private:
  int m_number;
  std::string m_description;
};

/// Runs f and gives its result; running out of memory inside it (std::bad_alloc, or
/// std::length_error for a size past what a container can hold) is raised as run-time
/// error 7 ("Out of memory") instead.
template <class F>
decltype(auto) RaiseOutOfMemory(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const std::bad_alloc&) {
    throw RuntimeError(err::OutOfMemory);
  } catch (const std::length_error&) {
    throw RuntimeError(err::OutOfMemory);
  }
}

/// Whether the failure in flight is running out of memory, in either form; for code
/// that passes over other failures.
bool IsOutOfMemory(const std::exception_ptr& failure) noexcept;

}  // namespace vessa
