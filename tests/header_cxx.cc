// SPDX-License-Identifier: MIT
// A C++ program with its own runtime (exceptions, RTTI, the standard library) linking the shared
// library, which is built without exceptions and links the runtime only for what it calls.
#include <resolution.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

int failures = 0;

void expect(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

struct Device : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::string> split(const char *text) {
  int count = 0;
  char **pieces = string_split(text, ',', &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.emplace_back(pieces[i]);
    std::free(pieces[i]);
  }
  std::free(pieces);
  if (out.size() > 2) throw Device("more than two pieces: " + std::to_string(out.size()));
  return out;
}

}  // namespace

int main() {
  std::vector<std::string> two = split("1920x1080,1280x720");
  expect(two.size() == 2 && two[1] == "1280x720", "string_split from C++");
  // The program's own exception passes through its own frames around library calls.
  std::string caught;
  try {
    split("a,b,c");
  } catch (const std::runtime_error &e) {
    caught = typeid(e) == typeid(Device) ? e.what() : "wrong type";
  }
  expect(caught == "more than two pieces: 3", "program's exception caught with its type");
  expect(get_aspect_name(RES_ASPECT_16_9) != nullptr &&
             std::string(get_aspect_name(RES_ASPECT_16_9)) == "16:9",
         "aspect name");
  expect(libs_resolution_is_initialized() == 0, "not initialized");
  bool length_error = false;
  try {
    std::vector<int> v;
    v.reserve(v.max_size() + 1);
  } catch (const std::length_error &) {
    length_error = true;
  }
  expect(length_error, "the program's std::vector still throws length_error");
  return failures == 0 ? 0 : 1;
}
