// SPDX-License-Identifier: MIT
// Motion-detection size, through the exported function on configured lists.
#include <resolution.h>
#include <syslog.h>

#include <cstdlib>
#include <string>

#include "catalogue/catalogue.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::set_mode_conf;

const char kNotice[] = "Unable to find correct motion detection resolution. Resolution returned: ";

class Motion : public LibraryTest {
 protected:
  // One set with one capture mode. Lists come out in catalogue order with the alias entries
  // (hidden) after their rows, whatever order the names are written in.
  void configure(const char *visible, const char *hidden, const char *defaults) {
    write_resolution_conf(set_mode_conf(1, false, {{"Only", defaults, visible, hidden}}));
    set_active_set(0, 0);
  }

  // The result as a string; the returned memory is the caller's and is freed here.
  static std::string motion() {
    char *text = resolution_motion_detection_resolution();
    EXPECT_NE(text, nullptr);
    if (text == nullptr) return "(null)";
    std::string result = text;
    std::free(text);
    return result;
  }

  int notices() const {
    int n = 0;
    for (const restest::LogLine &line : restest::log_lines())
      if (line.priority == LOG_NOTICE && line.text.rfind(kNotice, 0) == 0) ++n;
    return n;
  }
};

struct Case {
  const char *why;
  const char *visible;
  const char *defaults;
  const char *expected;
  bool notice;  // the size was given up on and the notice logged
};

TEST_F(Motion, WorkedExamples) {
  const char kFive[] = "1920x1080,1280x720,640x480,640x360,320x240";
  const Case cases[] = {
      {"4:3 320x240 skipped; 640x360 halves to 80x45", kFive, "1280x720", "80x45", false},
      {"4:3 default: 320x240 halves to 80x60", kFive, "640x480", "80x60", false},
      {"800x450 halves to 100x56, width 100 inside", "3840x2160,1920x1080,1280x720,800x450",
       "1920x1080", "100x56", false},
      {"120x67 too wide, 60x33 too low", "1920x1080", "1920x1080", "1920x1080", true},
      {"2:1 sizes end below the height range", "1920x960,1280x640", "1920x960", "1280x640", true},
      {"portrait window: 720x1280 halves to 45x80", "1080x1920,720x1280", "1080x1920", "45x80",
       false},
      {"square: five halvings to 60x60", "1920x1920", "1920x1920", "60x60", false},
      {"default without aspect class skips everything", "704x576,352x288,176x120", "704x576",
       "176x120", true},
      {"empty list: the terminator is the last entry", "nothing", "nothing", "0x0", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    configure(c.visible, "", c.defaults);
    restest::clear_log();
    EXPECT_EQ(motion(), c.expected);
    if (c.notice) {
      EXPECT_TRUE(logged(LOG_NOTICE, std::string(kNotice) + c.expected + "\n")) << log_text();
    } else {
      EXPECT_EQ(notices(), 0) << log_text();
    }
    libs_resolution_free();
  }
}

// Lists of one entry, which is also the default, halving onto the edges of the windows. No
// catalogue row halves to exactly 101x75 or 45x60; the neighbouring sizes below stand in.
TEST_F(Motion, WindowBoundsAreInclusive) {
  struct Bound {
    const char *why;
    const char *entry;
    const char *expected;
    bool notice;
  };
  const Bound cases[] = {
      {"landscape, both upper bounds: 800x600 -> 100x75", "800x600", "100x75", false},
      {"landscape, both lower bounds: 3840x2880 -> 60x45", "3840x2880", "60x45", false},
      {"landscape, width 102 over: 3264x2176 -> 102x68 -> 51x34", "3264x2176", "3264x2176", true},
      {"landscape, 120x75 too wide, 60x37 too low", "1920x1200", "1920x1200", true},
      {"portrait, both upper bounds: 600x800 -> 75x100", "600x800", "75x100", false},
      {"portrait, lower width: 720x1280 -> 45x80", "720x1280", "45x80", false},
      {"portrait, 67x120 too high, 33x60 too narrow", "1080x1920", "1080x1920", true},
      {"square, upper bound: 1200x1200 -> 75x75", "1200x1200", "75x75", false},
      {"square, 77x77 too big, 38x38 too small", "2464x2464", "2464x2464", true},
      {"square, 90x90 too wide, 45x45 too low", "2880x2880", "2880x2880", true},
      {"inside the window without halving", "60x80", "60x80", false},
  };
  for (const Bound &c : cases) {
    SCOPED_TRACE(c.why);
    configure(c.entry, "", c.entry);
    restest::clear_log();
    EXPECT_EQ(motion(), c.expected);
    EXPECT_EQ(notices(), c.notice ? 1 : 0) << log_text();
    libs_resolution_free();
  }
}

TEST_F(Motion, EntryNearestTheEndWins) {
  // Both entries land in the window; the later one wins, whichever size it gives.
  configure("800x450,640x360", "", "800x450");
  EXPECT_EQ(motion(), "80x45") << "640x360, not 800x450 (100x56)";
  libs_resolution_free();
  configure("1280x720,800x450", "", "1280x720");
  EXPECT_EQ(motion(), "100x56") << "800x450, not 1280x720 (80x45)";
  libs_resolution_free();
  // An entry of the class that cannot reach the window passes on to the one before it:
  // 960x540 ends at 60x33, 1280x720 lands at 80x45.
  configure("1280x720,960x540", "", "1280x720");
  EXPECT_EQ(motion(), "80x45");
}

TEST_F(Motion, OtherClassIsSkippedEvenWhenItFits) {
  // 80x60 (4:3) lies inside the window as it is, but the default is 16:9; 1920x1080 never
  // lands in the window, so the result is the fallback: the last entry, unhalved, which is
  // the very 80x60 that was skipped.
  configure("1920x1080,80x60", "", "1920x1080");
  EXPECT_EQ(motion(), "80x60");
  EXPECT_TRUE(logged(LOG_NOTICE, std::string(kNotice) + "80x60\n")) << log_text();
  libs_resolution_free();
  // With a 16:9 entry that fits before it, that one is taken.
  configure("1920x1080,640x360,80x60", "", "1920x1080");
  EXPECT_EQ(motion(), "80x45");
}

TEST_F(Motion, OnlyTheAspectClassOfTheDefaultCounts) {
  // The default is the anamorphic 1920x1080 (1440 x 1080, flags 16:9 plus BIT8); the plain
  // 16:9 640x360 shares its class and is taken.
  configure("1920x1080_ANAMORPHIC,640x360", "", "1920x1080");
  ASSERT_EQ(get_default_aspect_ratio(1), 0x110u);
  EXPECT_EQ(motion(), "80x45");
  libs_resolution_free();
  // The other way round: a plain 16:9 default takes the anamorphic entry, whose extra type
  // bit does not matter; 1440x1080 halves to 90x67.
  configure("1920x1080,1920x1080_ANAMORPHIC", "", "1920x1080");
  ASSERT_EQ(get_default_aspect_ratio(1), 0x10u);
  EXPECT_EQ(motion(), "90x67");
}

TEST_F(Motion, HiddenEntriesTakePart) {
  // A hidden entry at the end of the list is the result.
  configure("1920x1080", "640x360", "1920x1080");
  EXPECT_EQ(motion(), "80x45");
  libs_resolution_free();
  // And in the fallback its size is returned: neither 1920x1080 nor the hidden 960x540
  // lands in the window (both end at 120x67, then 60x33).
  configure("1920x1080", "960x540", "1920x1080");
  restest::clear_log();
  EXPECT_EQ(motion(), "960x540");
  EXPECT_TRUE(logged(LOG_NOTICE, std::string(kNotice) + "960x540\n")) << log_text();
}

TEST_F(Motion, FollowsChannelOne) {
  // Capture mode 1 has a size that would fit; channel 1 is capture mode 0, which has none.
  write_resolution_conf(
      set_mode_conf(1, false, {{"Two modes", "1920x1080;640x360", "1920x1080;640x360", ";"}}));
  set_active_set(0, 0);
  EXPECT_EQ(motion(), "1920x1080");
  EXPECT_EQ(notices(), 1);
}

// The size found for a default of each aspect class, on a list of every catalogue row, is the
// one that halving the list's entries of the default's class from the list's end gives (the
// list kept the sizes of every class on its first query); where no entry of it lands (or the
// default's entry has no class), the last entry answers and the notice is logged at every
// call, not only the first.
TEST_F(Motion, EveryClassOnAListOfEveryRow) {
  struct Window {
    uint32_t min_w, max_w, min_h, max_h;
  };
  std::string all;
  for (int row = 0; row < res::kCatalogueRows; ++row)
    all += std::string(all.empty() ? "" : ",") + res::resolution_catalogue[row].name;
  for (int row = 0; row < res::kCatalogueRows; ++row) {
    const uint32_t flags = static_cast<uint32_t>(res::resolution_catalogue[row].flags);
    const int earlier = [&] {  // the first row of the same class
      for (int r = 0; r < row; ++r)
        if (((res::resolution_catalogue[r].flags ^ flags) & RES_ASPECT_MASK) == 0) return r;
      return row;
    }();
    if (earlier != row) continue;
    SCOPED_TRACE(res::resolution_catalogue[row].name);
    configure(all.c_str(), "", res::resolution_catalogue[row].name);
    // The size by the rule, from the list as the library serves it and its default's class.
    const uint32_t aspect = get_default_aspect_ratio(1) & RES_ASPECT_MASK;
    const resolution_entry *list = get_resolution_list_all(1);
    size_t count = 0;
    while (list[count].name != nullptr) ++count;
    std::string expected;
    for (size_t i = count; i-- > 0 && expected.empty();) {
      if ((list[i].flags & aspect) == 0) continue;
      const bool landscape = list[i].width > list[i].height;
      const Window window = landscape ? Window{60, 100, 45, 75} : Window{45, 75, 60, 100};
      for (uint32_t w = list[i].width, h = list[i].height;; w /= 2, h /= 2) {
        if (w >= window.min_w && w <= window.max_w && h >= window.min_h && h <= window.max_h) {
          expected = std::to_string(w) + "x" + std::to_string(h);
          break;
        }
        if (w <= window.max_w && h <= window.max_h) break;  // below the window for good
      }
    }
    const bool landed = !expected.empty();
    if (!landed) {
      expected = std::to_string(list[count - 1].width) + "x" +
                 std::to_string(list[count - 1].height);
    }
    restest::clear_log();
    EXPECT_EQ(motion(), expected);
    EXPECT_EQ(motion(), expected);
    EXPECT_EQ(notices(), landed ? 0 : 2) << log_text();
    libs_resolution_free();
  }
}

TEST_F(Motion, EveryCallReturnsANewString) {
  configure("1280x720", "", "1280x720");
  EXPECT_EQ(libs_resolution_is_initialized(), 0);
  char *first = resolution_motion_detection_resolution();
  EXPECT_EQ(libs_resolution_is_initialized(), 1) << "the first call initializes";
  char *second = resolution_motion_detection_resolution();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "80x45");
  EXPECT_STREQ(second, "80x45");
  // The caller owns the string: writing to it and freeing it leaves the next one intact.
  first[0] = 'X';
  std::free(first);
  char *third = resolution_motion_detection_resolution();
  EXPECT_STREQ(third, "80x45");
  std::free(second);
  std::free(third);
}

}  // namespace
