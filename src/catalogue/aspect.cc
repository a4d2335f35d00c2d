// SPDX-License-Identifier: MIT
// Lookups on the aspect-class table: priority, name and the two numbers of a class.
// They read constant data only, so they work before, during and after initialization.
#include <cstdint>

#include "catalogue/catalogue.h"
#include "resolution.h"

namespace res {
namespace {

// The table row of the single class that flags carry, or nullptr. Other type flags are
// masked off first; two or more class bits, or none, match no row. The terminator (flag 0)
// is never compared, so flags without a class bit find nothing.
const aspect_def *find_class(uint32_t flags) {
  const uint32_t aspect = flags & RES_ASPECT_MASK;
  for (const aspect_def *row = aspect_table; row->flag != 0; ++row) {
    if (row->flag == aspect) return row;
  }
  return nullptr;
}

}  // namespace

int aspect_prio(uint32_t flags) {
  const aspect_def *row = find_class(flags);
  return row == nullptr ? -1 : static_cast<int>(row - aspect_table);
}

const char *aspect_name(uint32_t flags) {
  const aspect_def *row = find_class(flags);
  return row == nullptr ? nullptr : row->name;
}

// A fixed mapping of exact values; it does not mask, so a class bit together with any
// other flag (0x110) is no class here. The numbers are not reduced: 16:10 stays 16 and 10.
// The classes 9:16, 3:4, 9:4 and 8:9 deliberately have no numbers and give 0 and 0 like any
// value that is no class; callers that need to show them use aspect_name().
// A null pointer is skipped, so a caller may ask for one of the two numbers only.
void aspect_numbers(int aspect, int *numerator, int *denominator) {
  int num = 0;
  int den = 0;
  switch (static_cast<uint32_t>(aspect)) {
    case RES_ASPECT_4_3:   num = 4;  den = 3;  break;
    case RES_ASPECT_5_4:   num = 5;  den = 4;  break;
    case RES_ASPECT_16_9:  num = 16; den = 9;  break;
    case RES_ASPECT_8_3:   num = 8;  den = 3;  break;
    case RES_ASPECT_16_10: num = 16; den = 10; break;
    case RES_ASPECT_11_9:  num = 11; den = 9;  break;
    case RES_ASPECT_3_2:   num = 3;  den = 2;  break;
    case RES_ASPECT_1_1:   num = 1;  den = 1;  break;
    case RES_ASPECT_2_1:   num = 2;  den = 1;  break;
    case RES_ASPECT_32_9:  num = 32; den = 9;  break;
    case RES_ASPECT_4_1:   num = 4;  den = 1;  break;
    case RES_ASPECT_3_5:   num = 3;  den = 5;  break;
    case RES_ASPECT_5_3:   num = 5;  den = 3;  break;
    case RES_ASPECT_21_9:  num = 21; den = 9;  break;
    default: break;
  }
  if (numerator != nullptr) *numerator = num;
  if (denominator != nullptr) *denominator = den;
}

}  // namespace res
