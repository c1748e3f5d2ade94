// Test helper: the number of the run-time error a call raises, 0 when it raises none.
#pragma once

#include <functional>

#include "text/RuntimeError.h"

namespace vessa::test {

inline int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace vessa::test
