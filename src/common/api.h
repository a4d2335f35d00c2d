// The C facade: every exported function is defined with RES_API and runs its body through
// guarded(), so no exception ever leaves the library. The only exception the core can raise
// is std::bad_alloc from a standard container; it ends like every allocation failure.
#pragma once

#include <cstdlib>
#include <new>

#include "common/log.h"

#define RES_API extern "C" __attribute__((visibility("default")))

namespace res {

template <typename F>
auto guarded(F &&body) noexcept -> decltype(body()) {
#if !__cpp_exceptions
  // The library itself is built without exceptions (see src/CMakeLists.txt): nothing in it
  // can throw, and an allocation that fails has already aborted in checked_alloc().
  return body();
#else
  try {
    return body();
  } catch (const std::bad_alloc &) {
    out_of_memory();
  } catch (...) {
    log(LOG_CRIT, "internal error");
    std::abort();
  }
#endif
}

}  // namespace res
