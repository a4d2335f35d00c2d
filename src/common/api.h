// SPDX-License-Identifier: MIT
// The C facade: every exported function is defined with RES_API, as a thin wrapper of the
// internal function that does the work.
//
// No exception can leave the library, so the wrappers need no guard: the library is built
// without exceptions (src/CMakeLists.txt), an allocation that fails ends the process in
// checked_alloc(), and std::vector's one error, a size past max_size(), ends the same way
// (common/cxx_length_error.cc).
#pragma once

#define RES_API extern "C" __attribute__((visibility("default")))
