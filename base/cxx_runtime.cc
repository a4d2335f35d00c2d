// SPDX-License-Identifier: MIT
// The parts of the C++ runtime's ABI that code built without exceptions and RTTI still calls,
// defined here so that a shared library needs no libstdc++.so.6 at run time: most processes of
// a device are C programs, and loading libstdc++ costs each of them tens of KiB of private
// relocated data and startup work. The library and the stand-ins of platform/ link this file
// (the object library cxx_runtime, base/CMakeLists.txt); it leaves:
//  - __cxa_thread_atexit, through which a thread_local object's destructor is registered (the
//    bootblock stand-in has one);
//  - on 32-bit ARM, __aeabi_atexit, through which static objects' destructors are registered.
// (The library's std::vector also calls std::__throw_length_error(): src/common/cxx_length_error.cc.)
// Nothing here guards function-local statics: none of this code has one with a dynamic
// initializer. One added later makes its library call __cxa_guard_acquire(), which links it
// to libstdc++.so.6, and the tests of what the libraries need fail.
// Everything here is hidden: only the linking library's own code binds to it, and a C++
// program linking that library keeps its own runtime. Programs linking the internal archive
// (tests, resolutionctl) never see this file.
extern "C" {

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
