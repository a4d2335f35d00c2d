// SPDX-License-Identifier: MIT
// A C++ program with its own runtime (exceptions, RTTI, threads, the standard library) driving
// the shared library, which is built without exceptions and brings no runtime of its own:
// the program's exceptions pass its own frames around library calls, and the library's
// answers are those a C program gets.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>

#include "device_checks.h"

namespace {

struct DeviceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int checks_on_a_thread() {
  int failures = -1;
  std::thread([&failures] { failures = device_checks(); }).join();
  if (failures != 0) throw DeviceError(std::to_string(failures) + " checks failed");
  return failures;
}

}  // namespace

int main() {
  try {
    checks_on_a_thread();
    throw DeviceError("thrown after the library's calls");
  } catch (const std::runtime_error &e) {
    if (typeid(e) != typeid(DeviceError) ||
        std::string(e.what()) != "thrown after the library's calls") {
      std::fprintf(stderr, "FAILED: %s\n", e.what());
      return 1;
    }
  }
  return 0;
}
