// SPDX-License-Identifier: MIT
// The exported aspect-class functions: priority, count, name and numbers of the class that a
// type flags value carries.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>

#include "resolution.h"

namespace {

struct Class {
  uint32_t flag;
  int prio;
  const char *name;
};

// Priority is the class's rank, not its bit position.
const Class kClasses[] = {
    {0x4, 0, "4:3"},       {0x8, 1, "5:4"},      {0x10, 2, "16:9"},    {0x400, 3, "16:10"},
    {0x20000, 4, "9:16"},  {0x40000, 5, "3:4"},  {0x80, 6, "8:3"},     {0x1000, 7, "3:2"},
    {0x2000, 8, "1:1"},    {0x4000, 9, "2:1"},   {0x8000, 10, "32:9"}, {0x800, 11, "11:9"},
    {0x10000, 12, "9:4"},  {0x80000, 13, "8:9"}, {0x100000, 14, "4:1"}, {0x200000, 15, "3:5"},
    {0x400000, 16, "5:3"}, {0x800000, 17, "21:9"},
};

TEST(Aspect, EveryClassHasItsPriorityAndName) {
  for (const Class &c : kClasses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get_aspect_prio(c.flag), c.prio);
    EXPECT_STREQ(get_aspect_name(c.flag), c.name);
    // The name is constant text: the same string on every call.
    EXPECT_EQ(get_aspect_name(c.flag), get_aspect_name(c.flag));
  }
}

TEST(Aspect, OtherFlagsAreMaskedOff) {
  const uint32_t others[] = {RES_FLAG_BIT0, RES_FLAG_BIT1, RES_FLAG_BIT8,
                             RES_FLAG_BIT0 | RES_FLAG_BIT1 | RES_FLAG_BIT8,
                             0x20 | 0x40 | 0x200, 0xff000000u, ~RES_ASPECT_MASK};
  for (const Class &c : kClasses) {
    for (uint32_t other : others) {
      SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(other));
      EXPECT_EQ(get_aspect_prio(c.flag | other), c.prio);
      EXPECT_STREQ(get_aspect_name(c.flag | other), c.name);
    }
  }
  // The anamorphic entry: 16:9 together with BIT8.
  EXPECT_EQ(get_aspect_prio(0x110), 2);
  EXPECT_STREQ(get_aspect_name(0x110), "16:9");
}

TEST(Aspect, FlagsWithoutExactlyOneClassFindNone) {
  const uint32_t cases[] = {
      0,          0x1,        0x2,         0x102,   0x103,       // no class bit
      0x20,       0x40,       0x200,       0x1000000, 0xff000000u,  // bits outside the mask
      0x14,       0x20004,    0x800004,    RES_ASPECT_MASK, 0xffffffffu,  // several classes
  };
  for (uint32_t flags : cases) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(get_aspect_prio(flags), -1);
    EXPECT_EQ(get_aspect_name(flags), nullptr);
  }
}

TEST(Aspect, PrioritiesCoverExactlyTheClassBits) {
  EXPECT_EQ(get_aspect_prio_max(), 18);

  // Of all 32 single bits, exactly the 18 class bits have a priority, and their priorities
  // are 0 .. get_aspect_prio_max() - 1, each once.
  std::set<int> seen;
  uint32_t class_bits = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const int prio = get_aspect_prio(1u << bit);
    if (prio < 0) continue;
    EXPECT_LT(prio, get_aspect_prio_max());
    EXPECT_TRUE(seen.insert(prio).second) << "priority " << prio << " twice";
    class_bits |= 1u << bit;
  }
  EXPECT_EQ(static_cast<int>(seen.size()), get_aspect_prio_max());
  EXPECT_EQ(class_bits, RES_ASPECT_MASK);
}

TEST(Aspect, NumbersOfTheMappedClasses) {
  const struct {
    int aspect;
    int numerator;
    int denominator;
  } cases[] = {
      {0x4, 4, 3},     {0x8, 5, 4},      {0x10, 16, 9},     {0x80, 8, 3},
      {0x400, 16, 10}, {0x800, 11, 9},   {0x1000, 3, 2},    {0x2000, 1, 1},
      {0x4000, 2, 1},  {0x8000, 32, 9},  {0x100000, 4, 1},  {0x200000, 3, 5},
      {0x400000, 5, 3}, {0x800000, 21, 9},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.aspect);
    int numerator = -7;
    int denominator = -7;
    get_aspect_numbers(c.aspect, &numerator, &denominator);
    EXPECT_EQ(numerator, c.numerator);
    EXPECT_EQ(denominator, c.denominator);
    // The numbers are the class's name, unreduced.
    const std::string ratio = std::to_string(numerator) + ":" + std::to_string(denominator);
    EXPECT_STREQ(ratio.c_str(), get_aspect_name(static_cast<uint32_t>(c.aspect)));
  }
}

TEST(Aspect, NumbersOfAnythingElseAreZero) {
  const int cases[] = {
      0x20000, 0x40000, 0x10000, 0x80000,  // classes without numbers: 9:16, 3:4, 9:4, 8:9
      0x110,   0x104,   0x5,               // a class bit with other flags: not masked
      0x14,    0x2004,                     // two classes
      0,       0x1,     0x2,     0x102, 0x20, 0x1000000,
      -1,      INT_MIN, -0x4,
  };
  for (int aspect : cases) {
    SCOPED_TRACE(aspect);
    int numerator = 12345;
    int denominator = 54321;
    get_aspect_numbers(aspect, &numerator, &denominator);
    EXPECT_EQ(numerator, 0);
    EXPECT_EQ(denominator, 0);
  }
}

TEST(Aspect, NumbersToleratesANullPointer) {
  int denominator = -7;
  get_aspect_numbers(0x400, nullptr, &denominator);
  EXPECT_EQ(denominator, 10);

  int numerator = -7;
  get_aspect_numbers(0x400, &numerator, nullptr);
  EXPECT_EQ(numerator, 16);

  get_aspect_numbers(0x400, nullptr, nullptr);
}

}  // namespace
