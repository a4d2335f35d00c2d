// SPDX-License-Identifier: MIT
// The library's allocation helpers. Every allocation the library makes itself goes through
// checked_alloc(): on failure it logs "memory allocation error" and aborts, so no caller ever
// sees a null result. Memory from it is released with free().
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace res {

// malloc() of at least one byte, zero-filled when `zero` is set; never returns null.
void *checked_alloc(size_t bytes, bool zero = false);

// Copy of the first `length` bytes of text, NUL-terminated.
char *checked_strndup(const char *text, size_t length);
char *checked_strdup(const char *text);
// The same copy in GLib's memory, for names a caller releases with g_free(); fails like
// checked_alloc() (g_strdup() would abort through GLib without the library's message).
char *checked_g_strdup(const char *text);
// `bytes` bytes of GLib's memory, for texts a caller releases with g_free(); fails like
// checked_alloc().
char *checked_g_alloc(size_t bytes);

#ifdef RESOLUTION_ALLOC_FAULTS
// Test builds only: the Nth checked_alloc() from now (1-based) fails; 0 disables.
void fail_allocation_after(long n);
#endif

struct FreeDeleter {
  void operator()(void *p) const noexcept { std::free(p); }
};
using CString = std::unique_ptr<char, FreeDeleter>;

// Standard allocator over checked_alloc(), so containers of the library fail the same way.
template <typename T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <typename U>
  Allocator(const Allocator<U> &) noexcept {}
  T *allocate(size_t n) { return static_cast<T *>(checked_alloc(n * sizeof(T))); }
  void deallocate(T *p, size_t) noexcept { std::free(p); }
  template <typename U>
  bool operator==(const Allocator<U> &) const noexcept { return true; }
  template <typename U>
  bool operator!=(const Allocator<U> &) const noexcept { return false; }
};

template <typename T>
using vector = std::vector<T, Allocator<T>>;

// unique_ptr to a single object made with checked_alloc().
template <typename T>
struct ObjectDeleter {
  void operator()(T *p) const noexcept {
    p->~T();
    std::free(p);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectDeleter<T>>;

template <typename T, typename... Args>
Owned<T> make_owned(Args &&...args) {
  void *memory = checked_alloc(sizeof(T));
  return Owned<T>(new (memory) T(std::forward<Args>(args)...));
}

}  // namespace res
