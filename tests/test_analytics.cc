// SPDX-License-Identifier: MIT
// Analytics image sizes, through the exported functions on configured lists.
#include <resolution.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "analytics/analytics.h"
#include "catalogue/catalogue.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::set_mode_conf;

struct Size {
  int width;
  int height;
};

bool operator==(const Size &a, const Size &b) { return a.width == b.width && a.height == b.height; }

std::ostream &operator<<(std::ostream &out, const Size &s) {
  return out << s.width << "x" << s.height;
}

class Analytics : public LibraryTest {
 protected:
  // One set with one capture mode; lists come out in catalogue order, so the head is the
  // widest row named in visible or hidden.
  void configure(const char *visible, const char *hidden, const char *defaults) {
    write_resolution_conf(set_mode_conf(1, false, {{"Only", defaults, visible, hidden}}));
    set_active_set(0, 0);
  }

  static Size analytics(int pixels, int channel) {
    Size s{-1, -1};
    EXPECT_EQ(get_analytics_resolution_channel(&s.width, &s.height, pixels, channel), 1);
    return s;
  }
};

TEST_F(Analytics, WorkedExamples) {
  struct Case {
    const char *why;
    const char *head;
    int pixels;
    Size expected;
  };
  const Case cases[] = {
      {"floor, one below W*H/256", "1920x1080", 8099, {120, 67}},
      {"budget of exactly W*H/256 is fitted", "1920x1080", 8100, {120, 68}},
      {"fit", "1920x1080", 10000, {132, 76}},
      {"fit", "1920x1080", 50000, {300, 168}},
      {"fit, one below the cap's area", "1920x1080", 129599, {476, 272}},
      {"quarter-size cap", "1920x1080", 129600, {480, 270}},
      {"floor", "3840x2160", 32399, {240, 135}},
      {"fit", "3840x2160", 100000, {424, 236}},
      {"fit above the cap width", "3840x2160", 292319, {724, 404}},
      {"cap fitted into 720 wide, height even-up", "3840x2160", 292320, {720, 406}},
      {"fit of a square head", "2560x2560", 100000, {316, 316}},
      {"square head taller than 2307: 576 high", "2560x2560", 331776, {576, 576}},
      {"4:3 head fitted into 720 x 576", "6144x4608", 388800, {720, 540}},
      {"floor", "640x480", 1000, {40, 30}},
      {"fit", "640x480", 5000, {84, 60}},
      {"quarter-size cap", "640x480", 19200, {160, 120}},
      {"portrait fit", "1080x1920", 50000, {168, 300}},
      {"empty list, budget 0", "nothing", 0, {0, 0}},
      {"empty list, any budget", "nothing", 50000, {0, 0}},
      {"empty list, huge budget", "nothing", INT_MAX, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.head) + " " + std::to_string(c.pixels) + ": " + c.why);
    configure(c.head, "", c.head);
    EXPECT_EQ(analytics(c.pixels, 1), c.expected);
    libs_resolution_free();
  }
}

// Budgets of a 1920x1080 head where leaving out one rounding of the fit changes the size.
TEST_F(Analytics, EveryRoundingOfTheFitCounts) {
  struct Case {
    const char *why;
    int pixels;
    Size expected;
  };
  const Case cases[] = {
      // q = 9276000 / 1920 = 4831.25 only with the half added (4830.75 without), root
      // 69.505 rounds up to 70, and the remainder 2 of 70 aligns up to 72.
      {"q rounded, root rounded to nearest, remainder 2 up", 8588, {120, 72}},
      // Height 68; width (8262 + 34) / 68 = 122 with the half height added (121 without),
      // aligned up to 124.
      {"width quotient rounded, remainder 2 up", 8262, {124, 68}},
  };
  configure("1920x1080", "", "1920x1080");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels) + ": " + c.why);
    EXPECT_EQ(analytics(c.pixels, 1), c.expected);
  }
}

TEST_F(Analytics, NegativeBudgetsGiveTheFloor) {
  configure("1920x1080", "", "1920x1080");
  for (int pixels : {-1, -8100, INT_MIN}) {
    SCOPED_TRACE(pixels);
    EXPECT_EQ(analytics(pixels, 1), (Size{120, 67}));
  }
  libs_resolution_free();

  // The floor of an empty list is 0 x 0 as well.
  configure("nothing", "", "nothing");
  for (int pixels : {-1, INT_MIN}) {
    SCOPED_TRACE(pixels);
    EXPECT_EQ(analytics(pixels, 1), (Size{0, 0}));
  }
}

TEST_F(Analytics, HugeBudgetsGiveTheCap) {
  configure("1920x1080", "", "1920x1080");
  EXPECT_EQ(analytics(129601, 1), (Size{480, 270}));
  EXPECT_EQ(analytics(INT_MAX, 1), (Size{480, 270}));
}

TEST_F(Analytics, FourAlignmentCanOvershootBudgetAndCap) {
  configure("3840x2160", "", "3840x2160");
  const Size cap = analytics(INT_MAX, 1);
  const Size fit = analytics(292319, 1);
  EXPECT_EQ(cap, (Size{720, 406}));
  EXPECT_EQ(fit, (Size{724, 404}));
  EXPECT_GT(fit.width * fit.height, 292319) << "area above the budget";
  EXPECT_GT(fit.width, cap.width) << "width above the cap's";
}

TEST_F(Analytics, HiddenHeadIsUsed) {
  // 3840x2160 precedes 1920x1080 in catalogue order, so the hidden row is the head.
  configure("1920x1080", "3840x2160", "1920x1080");
  const resolution_entry *list = get_resolution_list_all(1);
  ASSERT_EQ(restest::describe(list[0]), "3840x2160 3840x2160 0x10 hidden");
  // The visible 1920x1080 would give its quarter size 480 x 270 here.
  EXPECT_EQ(analytics(292320, 1), (Size{720, 406}));
  // And a floor the visible head would not reach.
  EXPECT_EQ(analytics(10000, 1), (Size{240, 135}));
}

TEST_F(Analytics, ChannelSelectsTheCaptureModeList) {
  write_resolution_conf(
      set_mode_conf(1, false, {{"Two modes", "1920x1080;640x480", "1920x1080;640x480", ";"}}));
  set_active_set(0, 0);
  // 5000 floors 1920x1080 (below 8100) but fits 640x480.
  EXPECT_EQ(analytics(5000, 1), (Size{120, 67}));
  EXPECT_EQ(analytics(5000, 2), (Size{84, 60}));
  // Channels outside the configured range use capture mode 0.
  EXPECT_EQ(analytics(5000, 3), (Size{120, 67}));
  EXPECT_EQ(analytics(5000, 0), (Size{120, 67}));
  EXPECT_EQ(analytics(5000, -1), (Size{120, 67}));
}

TEST_F(Analytics, WithoutChannelIsChannelOne) {
  write_resolution_conf(
      set_mode_conf(1, false, {{"Two modes", "1920x1080;640x480", "1920x1080;640x480", ";"}}));
  set_active_set(0, 0);
  for (int pixels : {INT_MIN, -1, 0, 5000, 8100, 19200, 50000, 129600, INT_MAX}) {
    SCOPED_TRACE(pixels);
    Size s{-1, -1};
    EXPECT_EQ(get_analytics_resolution(&s.width, &s.height, pixels), 1);
    EXPECT_EQ(s, analytics(pixels, 1));
  }
  Size s{-1, -1};
  get_analytics_resolution(&s.width, &s.height, 5000);
  EXPECT_FALSE(s == analytics(5000, 2)) << "channel 2 would give " << analytics(5000, 2);
}

TEST_F(Analytics, FollowsTheActiveSetOfEachCall) {
  write_resolution_conf(set_mode_conf(
      2, false, {{"Full HD", "1920x1080", "1920x1080", ""}, {"VGA", "640x480", "640x480", ""}}));
  set_active_set(0, 0);
  EXPECT_EQ(analytics(19200, 1), (Size{184, 104}));
  set_active_set(0, 1);
  EXPECT_EQ(analytics(19200, 1), (Size{160, 120}));
}

TEST_F(Analytics, NullPointersAreSkipped) {
  configure("1920x1080", "", "1920x1080");
  int width = -1, height = -1;
  EXPECT_EQ(get_analytics_resolution_channel(nullptr, &height, 129600, 1), 1);
  EXPECT_EQ(height, 270);
  EXPECT_EQ(get_analytics_resolution_channel(&width, nullptr, 129600, 1), 1);
  EXPECT_EQ(width, 480);
  EXPECT_EQ(get_analytics_resolution_channel(nullptr, nullptr, 129600, 1), 1);
  EXPECT_EQ(get_analytics_resolution(nullptr, nullptr, 50000), 1);
}

// Every catalogue row as the head, over budgets from INT_MIN to INT_MAX.
TEST_F(Analytics, EveryCatalogueHeadKeepsTheInvariants) {
  set_active_set(0, 0);
  for (const res::resolution_def *row = res::resolution_catalogue; row->name != nullptr; ++row) {
    SCOPED_TRACE(row->name);
    write_resolution_conf(set_mode_conf(1, false, {{"Only", row->name, row->name, ""}}));
    const resolution_entry *list = get_resolution_list_all(1);
    ASSERT_EQ(list[0].width, row->width);
    ASSERT_EQ(list[0].height, row->height);
    const int w = static_cast<int>(row->width);
    const int h = static_cast<int>(row->height);
    const int floor_budget = w * h / 256;

    // The cap fits into 720 x 576: a quarter of the head where that fits, otherwise the
    // head's aspect with one side filled and the other within the even-up of the exact value.
    const Size cap = analytics(INT_MAX, 1);
    EXPECT_GT(cap.width, 0);
    EXPECT_GT(cap.height, 0);
    EXPECT_LE(cap.width, 720);
    EXPECT_LE(cap.height, 576);
    if (w <= 2883 && h <= 2307) {
      EXPECT_EQ(cap, (Size{w / 4, h / 4}));
    } else if (cap.width == 720) {
      EXPECT_EQ(cap.height % 2, 0);
      EXPECT_LE(std::abs(cap.height * w - 720 * h), w) << "aspect kept, cap " << cap;
    } else {
      EXPECT_EQ(cap.height, 576) << "cap " << cap;
      EXPECT_EQ(cap.width % 2, 0);
      EXPECT_LE(std::abs(cap.width * h - 576 * w), h) << "aspect kept, cap " << cap;
    }
    const int cap_budget = cap.width * cap.height;
    ASSERT_LT(floor_budget, cap_budget);

    // Ascending budgets: the edges of each step and a spread across the fit.
    std::vector<int> budgets = {INT_MIN, -1, 0, floor_budget - 1, floor_budget, floor_budget + 1};
    constexpr int kSpread = 48;
    for (int i = 1; i < kSpread; ++i)
      budgets.push_back(
          floor_budget +
          static_cast<int>(static_cast<long long>(cap_budget - floor_budget) * i / kSpread));
    for (int b : {cap_budget - 2, cap_budget - 1, cap_budget, cap_budget + 1, INT_MAX})
      budgets.push_back(b);

    int previous_fit_height = 0;
    for (int pixels : budgets) {
      SCOPED_TRACE(pixels);
      const Size s = analytics(pixels, 1);
      EXPECT_GE(s.width, 0);
      EXPECT_GE(s.height, 0);
      if (pixels < floor_budget) {
        EXPECT_EQ(s, (Size{w / 16, h / 16}));
      } else if (pixels >= cap_budget) {
        EXPECT_EQ(s, cap);
      } else {
        // Multiples of 4, at least 4 high, so the width's division never sees 0. The
        // alignment can pass the cap: the height by at most 2 (to the nearest multiple of 4),
        // the width by up to 8 for the widest heads, where a height rounded 2 below the
        // ideal one widens the quotient (8192x1792: 156 high against a 158 high cap).
        EXPECT_GE(s.height, 4);
        EXPECT_GE(s.width, 4);
        EXPECT_EQ(s.height % 4, 0) << s;
        EXPECT_EQ(s.width % 4, 0) << s;
        EXPECT_LE(s.height, cap.height + 2) << s << " against cap " << cap;
        EXPECT_LE(s.width, cap.width + 8) << s << " against cap " << cap;
        EXPECT_GE(s.height, previous_fit_height) << "height shrank as the budget grew";
        previous_fit_height = s.height;
      }
    }
    libs_resolution_free();
  }
}

// The library's own rounding of the square root agrees with lround() on every float where
// the two could part: each half up to 2^21 (analytics roots stay below a few thousand) with
// its two neighbours, and a spread of floats of every exponent up to 2^62. llround() is
// lround() with a 64-bit result: where long has 32 bits (armhf), lround() of a float above
// 2^31 has no value to give.
TEST(RoundHalfAway, AgreesWithLroundWhereRoundingDecides) {
  for (int twice = 0; twice <= 1 << 22; ++twice) {
    const float half = static_cast<float>(twice) / 2.0f;
    for (const float x : {std::nextafter(half, 0.0f), half, std::nextafter(half, 1e30f)})
      ASSERT_EQ(res::round_half_away(x), std::llround(x)) << std::hexfloat << x;
  }
  const uint32_t top = 0x5e800000u;  // 2^62
  for (uint32_t bits = 0; bits < top; bits += 997) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    ASSERT_EQ(res::round_half_away(x), std::llround(x)) << std::hexfloat << x;
  }
}

}  // namespace
