// SPDX-License-Identifier: MIT
// Telling ThreadSanitizer about synchronization it cannot see: GLib's one-time section
// synchronizes inside libglib, which is not instrumented.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define RES_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RES_TSAN 1
#endif
#endif

#ifdef RES_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace res {

inline void tsan_release(void *address) {
#ifdef RES_TSAN
  __tsan_release(address);
#else
  (void)address;
#endif
}

inline void tsan_acquire(void *address) {
#ifdef RES_TSAN
  __tsan_acquire(address);
#else
  (void)address;
#endif
}

}  // namespace res
