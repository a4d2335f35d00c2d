// SPDX-License-Identifier: MIT
#include "config/string_split.h"

#include <cstddef>
#include <cstdlib>

#include "common/alloc.h"

namespace res {

Split::Split(const char *text, char separator) {
  if (text == nullptr) return;

  // Separators are found byte by byte up to the terminating NUL, so a NUL separator
  // never matches and gives the whole text as one piece.
  size_t separators = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p == separator) ++separators;
  }

  // separators + 1 pieces and the NULL after them.
  pieces_ = static_cast<char **>(checked_alloc((separators + 2) * sizeof(char *), true));
  const char *start = text;
  for (size_t i = 0; i < separators; ++i) {
    const char *end = start;
    while (*end != separator) ++end;
    pieces_[i] = checked_strndup(start, static_cast<size_t>(end - start));
    start = end + 1;
  }
  pieces_[separators] = checked_strdup(start);
  count_ = static_cast<int>(separators + 1);
}

Split &Split::operator=(Split &&other) noexcept {
  if (this != &other) {
    reset();
    pieces_ = other.pieces_;
    count_ = other.count_;
    other.pieces_ = nullptr;
    other.count_ = 0;
  }
  return *this;
}

char **Split::release() noexcept {
  char **pieces = pieces_;
  pieces_ = nullptr;
  count_ = 0;
  return pieces;
}

void Split::reset() noexcept {
  if (pieces_ != nullptr) {
    for (char **piece = pieces_; *piece != nullptr; ++piece) std::free(*piece);
    std::free(pieces_);
  }
  pieces_ = nullptr;
  count_ = 0;
}

}  // namespace res
