// SPDX-License-Identifier: MIT
#include "common/alloc.h"

#include <glib.h>

#include <cstring>

#include "common/log.h"

#ifdef RESOLUTION_ALLOC_FAULTS
#include <atomic>
#endif

namespace res {

#ifdef RESOLUTION_ALLOC_FAULTS
namespace {
std::atomic<long> g_fail_countdown{0};
}
void fail_allocation_after(long n) { g_fail_countdown.store(n); }
#endif

namespace {

// Test builds: whether this allocation is the one set to fail.
inline bool fail_this_allocation() {
#ifdef RESOLUTION_ALLOC_FAULTS
  // With the countdown at 2, the first call takes it to 1 and passes, and the second finds 1 and
  // fails. The load keeps a disabled countdown at 0.
  return g_fail_countdown.load() > 0 && g_fail_countdown.fetch_sub(1) == 1;
#else
  return false;
#endif
}

}  // namespace

void out_of_memory() {
  log(LOG_ERR, "memory allocation error");
  abort();
}

void *checked_alloc(size_t bytes, bool zero) {
  // malloc(0) may return null, which would be taken for a failure below.
  if (bytes == 0) bytes = 1;
  if (fail_this_allocation()) out_of_memory();
  void *p = zero ? std::calloc(1, bytes) : std::malloc(bytes);
  if (p == nullptr) out_of_memory();
  return p;
}

char *checked_g_alloc(size_t bytes) {
  // g_try_malloc() returns null on failure, where g_malloc() would abort by itself. It also
  // returns null for 0 bytes, so callers must ask for at least one.
  char *memory = fail_this_allocation() ? nullptr : static_cast<char *>(g_try_malloc(bytes));
  if (memory == nullptr) out_of_memory();
  return memory;
}

char *checked_g_strdup(const char *text) {
  const size_t length = std::strlen(text);
  char *copy = checked_g_alloc(length + 1);
  std::memcpy(copy, text, length + 1);
  return copy;
}

char *checked_strndup(const char *text, size_t length) {
  char *copy = static_cast<char *>(checked_alloc(length + 1));
  // Copies exactly `length` bytes without stopping at a NUL, so all of them must be readable.
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char *checked_strdup(const char *text) { return checked_strndup(text, std::strlen(text)); }

}  // namespace res
