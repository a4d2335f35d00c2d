// SPDX-License-Identifier: MIT
// Decimal numbers written without the C library's formatted output, for texts a query or a
// load makes many times ("%d" through snprintf() costs some hundred instructions a number).
#pragma once

#include <cstdint>

namespace res {

// The number of decimal digits of `magnitude`.
inline int digit_count(uint32_t magnitude) {
  int digits = 1;
  for (uint32_t limit = 10; digits < 10 && magnitude >= limit; limit *= 10) ++digits;
  return digits;
}

// Writes v as "%d" does at `at` (at most 11 characters, no NUL); returns the position after
// it.
inline char *write_decimal(char *at, int32_t v) {
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  if (v < 0) *at++ = '-';
  char *const end = at + digit_count(magnitude);
  for (char *digit = end; digit != at; magnitude /= 10u)
    *--digit = static_cast<char>('0' + magnitude % 10u);
  return end;
}

// Writes "%dx%d" of the two and a NUL at `at`, which has room for 24 characters.
inline void write_size_text(char *at, int32_t width, int32_t height) {
  at = write_decimal(at, width);
  *at++ = 'x';
  *write_decimal(at, height) = '\0';
}

}  // namespace res
