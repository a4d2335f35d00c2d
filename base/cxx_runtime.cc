// The parts of the C++ runtime's ABI that code built without exceptions and RTTI still calls,
// defined here so that a shared library needs no libstdc++.so.6 at run time: most processes of
// a device are C programs, and loading libstdc++ costs each of them tens of KiB of private
// relocated data and startup work. The library and the stand-ins of platform/ link this file
// (the object library cxx_runtime, base/CMakeLists.txt); it leaves:
//  - the guards of function-local statics with a constructor (__cxa_guard_acquire/release of
//    the Itanium C++ ABI, which ARM's EABI shares but for testing bit 0 of a 32-bit guard);
//  - __cxa_thread_atexit, through which a thread_local object's destructor is registered;
//  - on 32-bit ARM, __aeabi_atexit, through which static objects' destructors are registered.
// (The library's std::vector also calls std::__throw_length_error(): src/common/cxx_length_error.cc.)
// Everything here is hidden: only the linking library's own code binds to it, and a C++
// program linking that library keeps its own runtime. Programs linking the internal archive
// (tests, resolutionctl) never see this file.
#include <pthread.h>

#include <cstdint>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the guard layout below assumes a little-endian target"
#endif

namespace {

// The compiled code tests byte 0 of a guard (bit 0 of it on ARM) with an acquire load and
// calls acquire only while it is 0. Byte 1 marks a constructor that is running.
pthread_mutex_t g_guard_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_guard_done = PTHREAD_COND_INITIALIZER;

uint8_t *bytes_of(void *guard) { return static_cast<uint8_t *>(guard); }

}  // namespace

extern "C" {

// 1: the caller constructs the object, then calls release; 0: it is constructed already.
// A second thread waits while the first constructs.
__attribute__((visibility("hidden"))) int __cxa_guard_acquire(int64_t *guard) {
  uint8_t *g = bytes_of(guard);
  if (__atomic_load_n(&g[0], __ATOMIC_ACQUIRE)) return 0;
  pthread_mutex_lock(&g_guard_mutex);
  while (g[1]) pthread_cond_wait(&g_guard_done, &g_guard_mutex);
  int construct = g[0] ? 0 : 1;
  if (construct) g[1] = 1;
  pthread_mutex_unlock(&g_guard_mutex);
  return construct;
}

__attribute__((visibility("hidden"))) void __cxa_guard_release(int64_t *guard) {
  uint8_t *g = bytes_of(guard);
  pthread_mutex_lock(&g_guard_mutex);
  __atomic_store_n(&g[0], 1, __ATOMIC_RELEASE);
  g[1] = 0;
  pthread_cond_broadcast(&g_guard_done);
  pthread_mutex_unlock(&g_guard_mutex);
}

// A thread_local object's destructor runs when its thread ends; the C library keeps the list
// (glibc 2.18 and later), as libstdc++'s own definition does.
int __cxa_thread_atexit_impl(void (*destructor)(void *), void *object, void *dso_handle);
__attribute__((visibility("hidden"))) int __cxa_thread_atexit(void (*destructor)(void *),
                                                              void *object, void *dso_handle) {
  return __cxa_thread_atexit_impl(destructor, object, dso_handle);
}

#ifdef __ARM_EABI__
// ARM's EABI registers the destructor of a static object through __aeabi_atexit (arguments in
// the other order than __cxa_atexit, which the C library has).
int __cxa_atexit(void (*destructor)(void *), void *object, void *dso_handle);
__attribute__((visibility("hidden"))) int __aeabi_atexit(void *object,
                                                         void (*destructor)(void *),
                                                         void *dso_handle) {
  return __cxa_atexit(destructor, object, dso_handle);
}
#endif

}  // extern "C"
