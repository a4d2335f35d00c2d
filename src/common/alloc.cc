#include "common/alloc.h"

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

void *checked_alloc(size_t bytes, bool zero) {
  if (bytes == 0) bytes = 1;
#ifdef RESOLUTION_ALLOC_FAULTS
  if (g_fail_countdown.load() > 0 && g_fail_countdown.fetch_sub(1) == 1) out_of_memory();
#endif
  void *p = zero ? std::calloc(1, bytes) : std::malloc(bytes);
  if (p == nullptr) out_of_memory();
  return p;
}

char *checked_strndup(const char *text, size_t length) {
  char *copy = static_cast<char *>(checked_alloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char *checked_strdup(const char *text) { return checked_strndup(text, std::strlen(text)); }

}  // namespace res
