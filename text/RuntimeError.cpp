// Run-time error numbers and their descriptions.
#include "text/RuntimeError.h"

namespace vessa {

// Turns error numbers into fixed texts, builds the exceptions that carry them, and recognises a
// captured failure as running out of memory. An error made from a number alone takes its text from
// StandardDescription, where unlisted numbers share the default.
const char* StandardDescription(int number) noexcept {
  switch (number) {
    case err::InvalidProcedureCall: return "Invalid procedure call or argument";
    case err::Overflow: return "Overflow";
    case err::OutOfMemory: return "Out of memory";
    case err::SubscriptOutOfRange: return "Subscript out of range";
    case err::TypeMismatch: return "Type mismatch";
    case err::OutOfStackSpace: return "Out of stack space";
    case err::ObjectRequired: return "Object required";
    case err::NoSuchMember: return "Object doesn't support this property or method";
    case err::WrongArgumentCount: return "Wrong number of arguments or invalid property assignment";
    case err::KeyAlreadyExists: return "This key is already associated with an element of this collection";
    default: return "Application-defined or object-defined error";
  }
}

bool IsOutOfMemory(const std::exception_ptr& failure) noexcept {
  try {
    // An exception_ptr reveals its type only when rethrown, so the handlers below do the sorting;
    // failure must not be null.
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (const RuntimeError& e) {
    // Failures that passed through RaiseOutOfMemory arrive as error 7, no longer as the library's
    // exceptions.
    return e.Number() == err::OutOfMemory;
  } catch (...) {
    return false;
  }
}

RuntimeError::RuntimeError(int number) : m_number(number), m_description(StandardDescription(number)) {}

RuntimeError::RuntimeError(int number, std::string description)
    : m_number(number), m_description(std::move(description)) {}

}  // namespace vessa
