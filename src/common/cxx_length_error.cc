// SPDX-License-Identifier: MIT
// std::vector calls std::__throw_length_error() for a size past max_size(): the one part of the
// C++ runtime that the library's code calls. The shared library defines it, hidden, so that
// it needs nothing of libstdc++.so.6 for it. It is defined by its symbol, not by declaring a
// function inside namespace std: the library owns nothing of the standard library's
// namespace, and a compiler whose headers declare the function differently (attributes,
// inline versions) still links against this definition. Should a newer compiler's
// std::vector call another part of the runtime, the shared library no longer links
// (-Wl,--no-undefined) or needs libstdc++.so.6 (tests/check_needed.cmake): the build says so.
// Programs linking the internal archive keep the C++ runtime's own, which throws.
#include "common/log.h"

namespace res {

// A size past max_size() is an allocation that cannot succeed: it ends like every failed
// allocation of the library. The symbol is std::__throw_length_error(const char *).
[[noreturn]] __attribute__((visibility("hidden"), used)) void vector_length_error(const char *)
    __asm__("_ZSt20__throw_length_errorPKc");

void vector_length_error(const char *) { out_of_memory(); }

}  // namespace res
