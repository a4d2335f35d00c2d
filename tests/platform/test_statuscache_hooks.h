// SPDX-License-Identifier: MIT
// A test program that includes this stands between the status-cache stand-in and the C
// library's renameat(): the moment a writer is about to rename its new file over a group's,
// inside its write and holding the writers' lock, the program runs what a case asked for.
// Include it in one file of a program only.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>

#include <dlfcn.h>
#include <stdio.h>

namespace platformtest {

// What the next writer about to publish its new file runs first, once. A child forked by
// that step sees none.
inline std::atomic<const std::function<void()> *> g_before_publish{nullptr};

}  // namespace platformtest

extern "C" int renameat(int from_dir, const char *from, int to_dir, const char *to) {
  static auto *real =
      reinterpret_cast<int (*)(int, const char *, int, const char *)>(dlsym(RTLD_NEXT, "renameat"));
  if (std::strncmp(from, "..new", 5) == 0) {
    if (const std::function<void()> *hook = platformtest::g_before_publish.exchange(nullptr)) {
      (*hook)();
    }
  }
  return real(from_dir, from, to_dir, to);
}
