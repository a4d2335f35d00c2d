// SPDX-License-Identifier: MIT
// string_split() on arbitrary text.
//
// Input: the first byte is the separator, the rest is the text; the text ends at its first
// NUL byte, as a C string does. An empty input splits NULL.
//
// Checked: the count is the number of separator bytes plus one (one piece for a NUL
// separator), the array holds exactly that many pieces and then NULL, no piece contains the
// separator, and the pieces joined with the separator give the text back. The owning form
// (res::Split) agrees with the C form, and what both hand out is freed.
#include <resolution.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/alloc.h"
#include "config/string_split.h"
#include "fuzz_support.h"

namespace {

// Frees every piece of a string_split() result and the array.
struct PiecesFree {
  void operator()(char **pieces) const noexcept {
    for (char **piece = pieces; *piece != nullptr; ++piece) std::free(*piece);
    std::free(pieces);
  }
};
using Pieces = std::unique_ptr<char *, PiecesFree>;

size_t expected_count(const std::string &text, char separator) {
  if (separator == '\0') return 1;
  size_t n = 1;
  for (char c : text) n += c == separator;
  return n;
}

void check_pieces(char *const *pieces, int count, const std::string &text, char separator) {
  FUZZ_CHECK(pieces != nullptr);
  FUZZ_CHECK(count >= 1);
  FUZZ_CHECK(static_cast<size_t>(count) == expected_count(text, separator));
  std::string joined;
  for (int i = 0; i < count; ++i) {
    FUZZ_CHECK(pieces[i] != nullptr);
    if (separator != '\0') FUZZ_CHECK(std::strchr(pieces[i], separator) == nullptr);
    if (i > 0) joined += separator;
    joined += pieces[i];
  }
  FUZZ_CHECK(pieces[count] == nullptr);
  FUZZ_CHECK(joined == text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::setup_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) {
    int count = -1;
    FUZZ_CHECK(string_split(nullptr, ',', &count) == nullptr);
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(res::Split(nullptr, ',').size() == 0);
    return 0;
  }
  const char separator = static_cast<char>(data[0]);
  const char *rest = reinterpret_cast<const char *>(data + 1);
  // The text as a C string: up to the first NUL of the rest.
  const std::string text(rest, strnlen(rest, size - 1));

  int count = -1;
  const Pieces pieces(string_split(text.c_str(), separator, &count));
  check_pieces(pieces.get(), count, text, separator);

  res::Split owned(text.c_str(), separator);
  FUZZ_CHECK(owned.size() == count);
  check_pieces(owned.data(), owned.size(), text, separator);

  // Moving hands the pieces over; releasing hands them to the caller, who frees them.
  res::Split moved(std::move(owned));
  FUZZ_CHECK(owned.size() == 0 && owned.data() == nullptr);
  FUZZ_CHECK(moved.size() == count);
  const Pieces released(moved.release());
  FUZZ_CHECK(moved.size() == 0);
  check_pieces(released.get(), count, text, separator);
  return 0;
}
