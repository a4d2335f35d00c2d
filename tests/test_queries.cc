// SPDX-License-Identifier: MIT
// Lookups, maximum, minimum, default and aspect queries on configured lists.
#include <resolution.h>

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::describe;
using restest::LibraryTest;
using restest::SetGroup;
using restest::set_mode_conf;

// Base for the tests below and, through Defaults, for the parameterized ones. Queries load the
// configuration lazily, so a test writes its file and active set first and the first query then
// picks them up.
class Queries : public LibraryTest {
 protected:
  // One set, one capture mode; active set 0.
  void one_set(const char *visible, const char *hidden, const char *defaults) {
    // The group order is name, defaults, visible, hidden, while one_set takes visible, hidden,
    // defaults. All of these are strings, so a swapped pair would still compile.
    write_resolution_conf(set_mode_conf(1, false, {{"Only", defaults, visible, hidden}}));
    // The second argument is a 0-based set index, so this selects what the library's messages and
    // the _r calls number as set 1.
    set_active_set(0, 0);
  }
};

// Building a std::string from a null pointer is undefined, so null becomes a printable marker that
// two null results can also be compared by.
std::string str(const char *s) { return s ? s : "(null)"; }

TEST_F(Queries, NameLookupsIgnoreCaseAvailabilityDoesNot) {
  // Configuring 640x480 also brings in an entry named VGA of the same size, which the alias check
  // below relies on. describe() prints name, size, flags and visibility in that order.
  one_set("1920x1080,1280x720", "640x480", "1280x720");
  EXPECT_EQ(describe(check_resolution("1920X1080", 0, 1)), "1920x1080 1920x1080 0x10 visible");
  EXPECT_EQ(describe(check_resolution("640x480", 0, 1)), "640x480 640x480 0x4 hidden");
  EXPECT_EQ(describe(check_resolution("VGA", 0, 1)), "VGA 640x480 0x4 hidden") << "alias entry";
  // The entry is returned by value, so a miss cannot be a null pointer. It shows as a null name
  // with the other fields zero.
  resolution_entry none = check_resolution("800x600", 0, 1);
  EXPECT_EQ(none.name, nullptr);
  // The OR of the fields is zero only if each field is zero, so one comparison covers them all.
  EXPECT_EQ(none.width | none.height | none.flags | static_cast<uint32_t>(none.hidden), 0u);

  EXPECT_EQ(libs_resolution_is_resolution_available(1, "1920x1080"), 1);
  EXPECT_EQ(libs_resolution_is_resolution_available(1, "1920X1080"), 0);
  EXPECT_EQ(libs_resolution_is_resolution_available(1, "640x480"), 0) << "hidden";
  EXPECT_EQ(libs_resolution_is_resolution_available(1, "VGA"), 0) << "alias entries are hidden";
  EXPECT_EQ(libs_resolution_is_resolution_available(1, "800x600"), 0);
}

// On the longest list (every catalogue row, alternately visible and hidden, with aliases),
// every lookup by name answers as a scan of the list from its start would: the first entry of
// the name ignoring case (with the asked-for flags), and for availability the first of the
// exact name. Shared names span rows of several widths ("D1": 768, 720 and 640 wide).
TEST_F(Queries, LookupsOnTheLongestListAnswerAsAScanWould) {
  // Even rows become visible and odd rows hidden, so names shared by several rows can have both
  // kinds of entry. That is where a lookup returning some other match would differ from the scan.
  std::string visible, hidden;
  for (int row = 0; row < res::kCatalogueRows; ++row) {
    std::string &into = row % 2 ? hidden : visible;
    // The comma goes in front of each name except the first in its own string, so neither list
    // starts with an empty item.
    into += std::string(into.empty() ? "" : ",") + res::resolution_catalogue[row].name;
  }
  one_set(visible.c_str(), hidden.c_str(), "720X576");
  const resolution_entry *list = get_resolution_list_all(1);
  // Reference model for the lookups: walk from the start to the entry with a null name and return
  // the first match. Flags of 0 accept any entry. Other values must equal the whole flags word, so
  // 0x10 does not match 0x110.
  const auto first = [list](const char *name, bool exact, uint32_t flags) {
    for (const resolution_entry *e = list; e->name != nullptr; ++e)
      if ((exact ? std::strcmp(e->name, name) : strcasecmp(e->name, name)) == 0 &&
          (flags == 0 || e->flags == flags))
        return e;
    // The cast gives both return statements the same type, which return type deduction in a lambda
    // requires. A bare nullptr would deduce std::nullptr_t.
    return static_cast<const resolution_entry *>(nullptr);
  };
  for (const resolution_entry *e = list; e->name != nullptr; ++e) {
    std::string upper = e->name, lower = e->name;
    // The inner cast matters because std::toupper is undefined for negative values other than EOF,
    // and plain char may be signed.
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string &name : {std::string(e->name), upper, lower}) {
      SCOPED_TRACE(name + " at " + std::to_string(e - list));
      // This compares pointers, not contents, so two entries with the same name and flags still
      // count as different results.
      EXPECT_EQ(check_resolution_flags(name.c_str(), e->flags, 1),
                first(name.c_str(), false, e->flags));
      const resolution_entry any = check_resolution(name.c_str(), 0, 1);
      // The dereference cannot meet null: whatever the letter case of name, the entry e itself
      // matches when case is ignored.
      EXPECT_EQ(describe(any), describe(*first(name.c_str(), false, 0)));
      const resolution_entry *exact = first(name.c_str(), true, 0);
      // An upper or lower case variant may have no exact match, in which case exact is null and 0
      // is expected. When exact names repeat, the first one alone decides, even if it is hidden
      // and a later one is visible.
      EXPECT_EQ(libs_resolution_is_resolution_available(1, name.c_str()),
                exact != nullptr && exact->hidden == 0 ? 1 : 0);
    }
  }
  // The default is the first visible entry of its name: rows 163 (768 wide) and 173 are
  // hidden here, row 174 (d1_pal) is visible.
  EXPECT_EQ(describe(get_default_resolution(1)), "720x576 720x576 0x2 visible");
}

// Lookups on lists that select some rows only: the catalogue bounds where a list's entries of
// one width can stand, and however few or many rows before and after a width a list selects,
// every entry name of the catalogue (each list name and alias, found or not) answers as a
// scan of the list would.
struct ShapeCase {
  const char *label;
  bool (*selected)(int row);
  friend std::ostream &operator<<(std::ostream &os, const ShapeCase &c) { return os << c.label; }
};

class ListShapes : public Queries, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ListShapes, LookupsAnswerAsAScanWould) {
  std::string visible, hidden;
  for (int row = 0; row < res::kCatalogueRows; ++row) {
    if (!GetParam().selected(row)) continue;
    std::string &into = row % 3 == 1 ? hidden : visible;
    into += std::string(into.empty() ? "" : ",") + res::resolution_catalogue[row].name;
  }
  one_set(visible.c_str(), hidden.c_str(), "720X576");
  const resolution_entry *list = get_resolution_list_all(1);
  const auto scan = [list](const std::string &name) {
    const resolution_entry *e = list;
    while (e->name != nullptr && strcasecmp(e->name, name.c_str()) != 0) ++e;
    return describe(*e);
  };
  for (int row = 0; row < res::kCatalogueRows; ++row) {
    for (const char *text : {res::resolution_catalogue[row].list_name,
                             res::resolution_catalogue[row].alias}) {
      if (text == nullptr) continue;
      std::string upper = text;
      for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const std::string &name : {std::string(text), upper}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(describe(check_resolution(name.c_str(), 0, 1)), scan(name));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ListShapes,
    ::testing::Values(ShapeCase{"EveryThirdRow", [](int row) { return row % 3 == 0; }},
                      ShapeCase{"WidestHalf", [](int row) { return row < 132; }},
                      ShapeCase{"NarrowestHalf", [](int row) { return row >= 132; }},
                      ShapeCase{"AllButOneRow", [](int row) { return row != 170; }},
                      ShapeCase{"FirstAndLastRows",
                                [](int row) { return row < 4 || row >= res::kCatalogueRows - 4; }}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Queries, NullNamesAnswerWithoutInitializing) {
  one_set("1920x1080", "", "1920x1080");
  EXPECT_EQ(libs_resolution_is_resolution_available(1, nullptr), 0);
  EXPECT_EQ(libs_resolution_is_resolution_for_all_codecs(1, nullptr), 0);
  EXPECT_EQ(check_resolution(nullptr, 0, 1).name, nullptr);
  // The pointer-returning lookups still give a dereferenceable entry here, although no list has
  // been loaded yet.
  EXPECT_EQ(check_resolution_type_flags(nullptr, 0, 0, 1)->name, nullptr);
  EXPECT_EQ(check_resolution_flags(nullptr, 0x10, 1)->name, nullptr);
  // This check must come last: it shows that none of the calls above triggered the lazy loading.
  EXPECT_EQ(libs_resolution_is_initialized(), 0);
}

TEST_F(Queries, TypeFlagsPickAmongEntriesOfTheSameName) {
  // Both configured items produce entries named 1920x1080, with flags 0x10 and 0x110, so the name
  // alone cannot tell them apart.
  one_set("1920x1080,1920x1080_ANAMORPHIC", "", "1920x1080");
  const resolution_entry *list = get_resolution_list_all(1);
  EXPECT_EQ(check_resolution_type_flags("1920x1080", 0, 0, 1), &list[0]);
  EXPECT_EQ(check_resolution_type_flags("1920x1080", 0x110, 0, 1), &list[1]);
  EXPECT_EQ(check_resolution_flags("1920X1080", 0x110, 1), &list[1]);
  EXPECT_EQ(check_resolution_flags("1920x1080", 0x10, 1), &list[0]);
  // A miss gives a pointer to the list's end marker rather than null, so callers must test the
  // name field, not the pointer.
  EXPECT_EQ(check_resolution_flags("1920x1080", 0x4, 1), &list[2]) << "the terminator";
  EXPECT_EQ(list[2].name, nullptr);
}

// A width of 10240 exceeds the limit, while exactly 8192 still passes, so the bound is inclusive.
// The last check shows that this query compares names with letter case, as availability does.
TEST_F(Queries, CodecLimitIs8192InEachDimension) {
  one_set("10240x2560,8192x1792", "7680x4320", "8192x1792");
  EXPECT_EQ(libs_resolution_is_resolution_for_all_codecs(1, "10240x2560"), 0);
  EXPECT_EQ(libs_resolution_is_resolution_for_all_codecs(1, "8192x1792"), 1);
  EXPECT_EQ(libs_resolution_is_resolution_for_all_codecs(1, "8K"), 1) << "hidden counts";
  EXPECT_EQ(libs_resolution_is_resolution_for_all_codecs(1, "8192X1792"), 0);
}

TEST_F(Queries, ResolutionsStringFilters) {
  // Bit 0x1 drops the hidden 3840x2160 and its alias 4K, 0x4 drops 1920x1080 and 0x8 drops
  // 10240x2560. Bit 0x2 and the bits above 0x8 change nothing. The bits combine: 0xd is 0x1, 0x4
  // and 0x8 together and leaves 8192x2048,1280x720.
  one_set("10240x2560,8192x2048,1920x1080,1280x720", "3840x2160", "1280x720");
  struct {
    uint32_t options;
    const char *expected;
  } cases[] = {
      {0x0, "10240x2560,8192x2048,3840x2160,4K,1920x1080,1280x720"},
      {0x2, "10240x2560,8192x2048,3840x2160,4K,1920x1080,1280x720"},
      {0x1, "10240x2560,8192x2048,1920x1080,1280x720"},
      {0x4, "10240x2560,8192x2048,3840x2160,4K,1280x720"},
      {0x8, "8192x2048,3840x2160,4K,1920x1080,1280x720"},
      {0x5, "10240x2560,8192x2048,1280x720"},
      {0xd, "8192x2048,1280x720"},
      {0xfffffff0, "10240x2560,8192x2048,3840x2160,4K,1920x1080,1280x720"},
  };
  for (const auto &c : cases) {
    char *text = get_resolutions_string(1, c.options);
    EXPECT_STREQ(text, c.expected) << "options 0x" << std::hex << c.options;
    // The joined string belongs to the caller and is released with free, unlike the default
    // resolution names, which need g_free.
    std::free(text);
  }
}

TEST_F(Queries, EmptyListAnswersWithTheTerminator) {
  // Neither name is in the catalogue, so the set still loads but its list holds just the end
  // marker.
  one_set("nothing,matches", "", "nothing");
  EXPECT_EQ(get_resolution_list_all(1)->name, nullptr);
  char *text = get_resolutions_string(1, 0);
  // EXPECT_STREQ tells a null pointer from an empty string, so this requires an allocated empty
  // string.
  EXPECT_STREQ(text, "");
  std::free(text);
  // Nonzero starting values show that the call writes zeros rather than leaving the outputs
  // untouched.
  uint32_t w = 9, h = 9;
  get_max_resolution(&w, &h, 1);
  EXPECT_EQ(w + h, 0u);
  EXPECT_EQ(libs_resolution_max_resolution(0, 1), nullptr);
  EXPECT_EQ(libs_resolution_max_resolution(1, 1), nullptr);
  EXPECT_EQ(get_minimum_resolution(1).name, nullptr);
  EXPECT_EQ(get_minimum_resolution_non_hidden(1).name, nullptr);
  // Clearing here ties the two error lines to the default name query and not to the earlier calls.
  restest::clear_log();
  EXPECT_EQ(libs_resolution_default_resolution_name(1), nullptr);
  EXPECT_TRUE(logged(LOG_ERR, "Default resolution for set 1 not valid!"));
  EXPECT_TRUE(logged(LOG_ERR, "Using max resolution instead."));
  EXPECT_EQ(get_maximum_resolution_aspect(1).name, nullptr);
  EXPECT_EQ(get_minimum_resolution_aspect(1).name, nullptr);
  EXPECT_EQ(libs_resolution_get_aspect_ratio(1), nullptr);
}

TEST_F(Queries, MaximumIsTheFirstEntryByPositionNotArea) {
  // 8192x1792 has 14,680,064 pixels and 8192x2048 has 16,777,216, yet the smaller one stands first
  // in the list and is the answer.
  one_set("8192x1792,8192x2048", "", "8192x2048");
  uint32_t w = 0, h = 0;
  get_max_resolution(&w, &h, 1);
  EXPECT_EQ(w, 8192u);
  EXPECT_EQ(h, 1792u);
}

TEST_F(Queries, HiddenEntriesInMaximumAndMinimum) {
  one_set("1920x1080,640x480", "3840x2160,320x240", "640x480");
  uint32_t w = 0, h = 0;
  get_max_resolution(&w, &h, 1);
  EXPECT_EQ(w, 3840u) << "hidden head counts";
  get_max_resolution_non_hidden(&w, &h, 1);
  EXPECT_EQ(w, 1920u);
  // Among the values tried for the first argument, 1 restricts the answer to visible entries. 0, 2
  // and -1 all give the hidden head of the list.
  EXPECT_EQ(str(libs_resolution_max_resolution(1, 1)), "1920x1080");
  EXPECT_EQ(str(libs_resolution_max_resolution(2, 1)), "3840x2160");
  EXPECT_EQ(str(libs_resolution_max_resolution(0, 1)), "3840x2160");
  EXPECT_EQ(str(libs_resolution_max_resolution(-1, 1)), "3840x2160");
  EXPECT_EQ(describe(get_minimum_resolution(1)), "320x240 320x240 0x4 hidden");
}

TEST_F(Queries, MinimumSkipsHiddenOnlyWhenAsked) {
  one_set("1920x1080,640x480", "320x180", "640x480");
  EXPECT_EQ(describe(get_minimum_resolution(1)), "320x180 320x180 0x10 hidden");
  // Going back from the end, the hidden 320x180 and the hidden alias VGA are passed over before
  // the visible 640x480 is reached.
  EXPECT_EQ(describe(get_minimum_resolution_non_hidden(1)), "640x480 640x480 0x4 visible");
  // The queries above have already loaded the first configuration. It has to be released for the
  // next query to read the rewritten file.
  libs_resolution_free();
  one_set("nothing", "1920x1080,320x180", "x");
  uint32_t w = 5, h = 5;
  get_max_resolution_non_hidden(&w, &h, 1);
  EXPECT_EQ(w + h, 0u) << "all hidden";
  EXPECT_EQ(libs_resolution_max_resolution(1, 1), nullptr);
  // With no visible entry the two non-hidden queries differ: the maximum reports 0x0, while the
  // minimum falls back to the head of the list, here the largest entry.
  EXPECT_EQ(describe(get_minimum_resolution_non_hidden(1)), "1920x1080 1920x1080 0x10 hidden")
      << "all hidden: the first entry";
}

struct DefaultCase {
  const char *label;
  const char *visible, *hidden, *defaults;
  const char *expected;  // describe() of get_default_resolution
  bool invalid;          // the two LOG_ERR lines
  // GoogleTest prints parameters through this operator, so a failure shows the label.
  friend std::ostream &operator<<(std::ostream &os, const DefaultCase &c) { return os << c.label; }
};

// Queries supplies one_set and the GoogleTest fixture base, and WithParamInterface adds GetParam.
class Defaults : public Queries, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(Defaults, FirstVisibleEntryOfTheDefaultName) {
  const DefaultCase &c = GetParam();
  one_set(c.visible, c.hidden, c.defaults);
  // Loading explicitly before the log is cleared keeps start-up messages out of the checks below.
  libs_resolution_init();
  restest::clear_log();
  EXPECT_EQ(describe(get_default_resolution(1)), c.expected);
  // Comparing with the flag tests both directions: the message must appear for an invalid default
  // and must be absent for a valid one.
  EXPECT_EQ(logged(LOG_ERR, "Default resolution for set 1 not valid!"), c.invalid);
  EXPECT_EQ(logged(LOG_ERR, "Using max resolution instead."), c.invalid);
  char *name = libs_resolution_default_resolution_name(1);
  // rfind with position 0 tests for a prefix. The added space makes the whole name match, so
  // 720x57 would not pass for 720x576.
  EXPECT_EQ(describe(get_default_resolution(1)).rfind(str(name) + " ", 0), 0u);
  g_free(name);
}

// A default that matches no visible entry is replaced by the head of the list, whether that head
// is visible or not. D1 fails this way because alias entries are hidden, although 720x576 itself
// is visible. The labels also become part of the test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, Defaults,
    ::testing::Values(
        DefaultCase{"Visible", "1920x1080,1280x720", "", "1280x720",
                    "1280x720 1280x720 0x10 visible", false},
        DefaultCase{"OtherLetterCase", "1920x1080,1280x720", "", "1280X720",
                    "1280x720 1280x720 0x10 visible", false},
        DefaultCase{"OnlyHidden", "1920x1080,1280x720", "640x480", "640x480",
                    "1920x1080 1920x1080 0x10 visible", true},
        DefaultCase{"AliasName", "720x576,640x480", "", "D1", "720x576 720x576 0x8 visible",
                    true},
        DefaultCase{"HiddenHeadOnFailure", "1280x720", "1920x1080", "800x600",
                    "1920x1080 1920x1080 0x10 hidden", true},
        DefaultCase{"SharedNameFirstVisible", "720x576,d1_pal", "d1_sq_pal", "720x576",
                    "720x576 720x576 0x8 visible", false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Queries, DefaultNameOfASetNumberIsAsConfigured) {
  // Semicolons separate capture modes, so set B has two with one resolution each. Set A's default
  // is written with a capital X to show that this query returns the configured text, not the name
  // of the matching entry.
  write_resolution_conf(set_mode_conf(2, false, {{"A", "1280X720", "1280x720", ""},
                                                {"B", "640x480;320x240", "640x480;320x240", ";"}}));
  libs_resolution_init();
  struct {
    int set, channel;
    const char *expected;
    const char *log;
  } cases[] = {
      {1, 1, "1280X720", nullptr},
      {2, 1, "640x480", nullptr},
      {2, 2, "320x240", nullptr},
      {1, 2, "1280X720", nullptr},  // set 1 lacks capture mode 1: its capture mode 0
      {3, 1, nullptr, "Resolution list NULL."},
      {10, 1, nullptr, "Resolution list NULL."},
      {0, 1, nullptr, "Resolution list NULL."},
      {-5, 1, nullptr, "Resolution list NULL."},
  };
  for (const auto &c : cases) {
    restest::clear_log();
    char *name = get_default_resolution_name_r(c.set, c.channel);
    EXPECT_EQ(str(name), str(c.expected)) << "set " << c.set << " channel " << c.channel;
    // A case without an expected message requires a completely empty log, not merely the absence
    // of one line.
    EXPECT_EQ(c.log ? logged(LOG_ERR, c.log) : log_text().empty(), true) << log_text();
    g_free(name);
  }
}

TEST_F(Queries, SetsWithFewerCaptureModesAnswerFromTheirFirst) {
  // Set 1 has one capture mode, set 2 two: channel 2 of set 1 gets set 1's only list.
  write_resolution_conf(set_mode_conf(2, false, {{"A", "1280x720", "1280x720", ""},
                                                {"B", "640x480;320x240", "640x480;320x240", ";"}}));
  set_active_set(0, 0);
  EXPECT_EQ(restest::names(get_resolution_list_all(2)), "1280x720");
  EXPECT_EQ(describe(get_default_resolution(2)), "1280x720 1280x720 0x10 visible");
  // Changing the active set takes effect on the next query, with no free or new initialization in
  // between.
  set_active_set(0, 1);
  EXPECT_EQ(restest::names(get_resolution_list_all(2)), "320x240");
  uint32_t w = 0, h = 0;
  // The _r call takes its set as an argument: it answers from set 1 although set 2 is active.
  get_max_resolution_r(&w, &h, 1, 2);
  EXPECT_EQ(w, 1280u);
}

TEST_F(Queries, EverySetMapsChannelsByItsOwnCaptureModeCount) {
  // Set 1 has three capture modes, set 2 (the last one built) two. Each capture mode holds one
  // resolution, which is also its default, so every query names the capture mode it used.
  write_resolution_conf(set_mode_conf(
      2, false,
      {{"Three", "1920x1080;1280x720;640x480", "1920x1080;1280x720;640x480", ";;"},
       {"Two", "800x600;320x240", "800x600;320x240", ";"}}));
  set_allowed_sets("");
  // Channel n uses capture mode n-1 when the set has it, otherwise the first. Channel 4 of set 1
  // and channels 3 and 0 of set 2 take the fallback. Channel 3 of set 2 would fail if set 1's
  // count of three were applied to it.
  struct {
    int active;  // 0-based, as the status cache stores it
    int channel;
    const char *name;  // of the capture mode that must answer
    uint32_t width;
    const char *aspect;  // its aspect class
  } cases[] = {
      {0, 1, "1920x1080", 1920, "16:9"}, {0, 2, "1280x720", 1280, "16:9"},
      {0, 3, "640x480", 640, "4:3"},     {0, 4, "1920x1080", 1920, "16:9"},
      {1, 1, "800x600", 800, "4:3"},     {1, 2, "320x240", 320, "4:3"},
      {1, 3, "800x600", 800, "4:3"},     {1, 0, "800x600", 800, "4:3"},
  };
  const char *set_names[] = {"Three", "Two"};
  for (const auto &c : cases) {
    SCOPED_TRACE("active set " + std::to_string(c.active) + " channel " +
                 std::to_string(c.channel));
    set_active_set(0, c.active);
    // Queries with an explicit set number count from 1, while the active set index counts from 0.
    const int set = c.active + 1, ch = c.channel;
    EXPECT_EQ(str(get_resolution_list_all(ch)[0].name), c.name);
    EXPECT_EQ(str(get_resolution_list(ch)[0].name), c.name);
    EXPECT_EQ(str(get_resolution_list_r(set, ch)[0].name), c.name);
    EXPECT_EQ(str(libs_resolution_max_resolution(0, ch)), c.name);
    EXPECT_EQ(str(get_minimum_resolution_non_hidden(ch).name), c.name);
    EXPECT_EQ(str(get_default_resolution(ch).name), c.name);
    // For 640x480 the last entry is the hidden VGA, so the name would differ from c.name while the
    // width stays the same.
    EXPECT_EQ(get_minimum_resolution(ch).width, c.width);  // its alias, where it has one
    EXPECT_EQ(str(get_maximum_resolution_aspect(ch).name), c.name);
    EXPECT_EQ(get_minimum_resolution_aspect(ch).width, c.width);
    EXPECT_EQ(str(libs_resolution_get_aspect_ratio(ch)), c.aspect);
    EXPECT_EQ(check_resolution(c.name, 0, ch).width, c.width);
    EXPECT_EQ(check_resolution_type_flags(c.name, 0, 1, ch)->width, c.width);
    EXPECT_EQ(check_resolution_flags(c.name, 0, ch)->width, c.width);
    EXPECT_EQ(libs_resolution_is_resolution_available(ch, c.name), 1);
    EXPECT_EQ(libs_resolution_is_resolution_for_all_codecs(ch, c.name), 1);
    // Option 0x1 leaves out hidden entries. Without it the 640x480 case would also list VGA.
    char *joined = get_resolutions_string(ch, 0x1);
    EXPECT_EQ(str(joined), c.name);
    std::free(joined);
    char *name = libs_resolution_default_resolution_name(ch);
    EXPECT_EQ(str(name), c.name);
    g_free(name);
    name = get_default_resolution_name_r(set, ch);
    EXPECT_EQ(str(name), c.name);
    g_free(name);

    uint32_t w = 0, h = 0;
    get_max_resolution(&w, &h, ch);
    EXPECT_EQ(w, c.width);
    get_max_resolution_non_hidden(&w, &h, ch);
    EXPECT_EQ(w, c.width);
    get_max_resolution_r(&w, &h, set, ch);
    EXPECT_EQ(w, c.width);
    get_max_resolution_non_hidden_r(&w, &h, set, ch);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(get_max_resolution_index(&w, &h, set, ch), 1);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(get_max_resolution_name(&w, &h, set_names[c.active], ch), 1);
    EXPECT_EQ(w, c.width);
    int analytics_width = 0, analytics_height = 0;  // a budget above the quarter size
    // With this budget the result is a quarter of the maximum width, for example 1920 / 4 = 480 or
    // 800 / 4 = 200.
    get_analytics_resolution_channel(&analytics_width, &analytics_height, 1 << 30, ch);
    EXPECT_EQ(analytics_width, static_cast<int>(c.width / 4));
  }
  // The log is not cleared inside the loop, so this covers all queries of all cases, including
  // those that fell back to the first capture mode.
  EXPECT_EQ(log_text(), "");
}

TEST_F(Queries, MaximumOfNamedAndNumberedSets) {
  // The default a matches nothing in any of these sets, but the maximum does not depend on it.
  // Broken lists two capture modes for its resolutions and just one default.
  write_resolution_conf(set_mode_conf(4, false, {{"Outdoor", "a", "1920x1080", ""},
                                                {"Indoor", "a", "1280x720", ""},
                                                {"Indoor", "a", "640x480", ""},
                                                {"Broken", "a", "a;b", ""}}));
  // These numbers count from 1, so Outdoor, the first set, is left out.
  set_allowed_sets("2,3,4");
  libs_resolution_init();
  struct {
    const char *name;
    int set;  // used when name is nullptr
    int result;
    uint32_t width;
  } cases[] = {
      {"Indoor", 0, 1, 1280},   // first of two sets with the name
      {"indoor", 0, 0, 1280},   // case-sensitive: fallback (set 2)
      {"Outdoor", 0, 0, 1280},  // not allowed, so never named
      {"Broken", 0, 0, 1280},   // named but rejected
      {"", 0, 0, 1280},
      {nullptr, 3, 1, 640},
      {nullptr, 1, 0, 1280},
      {nullptr, 4, 0, 1280},
      {nullptr, 10, 0, 1280},
      {nullptr, 0, 0, 1280},
      {nullptr, -3, 0, 1280},
  };
  for (const auto &c : cases) {
    restest::clear_log();
    // A result of 0 does not mean the outputs are unset: each failing case still fills in the
    // fallback's width of 1280.
    uint32_t w = 0, h = 0;
    int r = c.name ? get_max_resolution_name(&w, &h, c.name, 1)
                   : get_max_resolution_index(&w, &h, c.set, 1);
    std::string label = c.name ? std::string("name ") + c.name : "set " + std::to_string(c.set);
    EXPECT_EQ(r, c.result) << label;
    EXPECT_EQ(w, c.width) << label;
    // The warning must accompany each fallback and stay absent when the requested set itself
    // answers.
    EXPECT_EQ(logged(LOG_WARNING, "invalid resolution set"), c.result == 0) << label;
  }
  uint32_t w = 0, h = 0;
  // This case stands outside the table because a null name there selects the lookup by number.
  EXPECT_EQ(get_max_resolution_name(&w, &h, nullptr, 1), 0) << "a NULL name is no set";
}

TEST_F(Queries, DuplicateSetNamesOnlyTheFirstCounts) {
  write_resolution_conf(set_mode_conf(3, false, {{"Main", "a", "1920x1080", ""},
                                                {"Same", "a", "a;b", ""},
                                                {"Same", "a", "640x480", ""}}));
  uint32_t w = 0, h = 0;
  // The name search stops at the first set called Same and does not go on to the loadable one with
  // 640x480. The width of 1920 below therefore comes from the fallback, Main.
  EXPECT_EQ(get_max_resolution_name(&w, &h, "Same", 1), 0) << "the first 'Same' is not loaded";
  EXPECT_EQ(w, 1920u);
}

TEST_F(Queries, AspectQueriesMatchTheWholeFlagsWord) {
  one_set("1920x1080,1920x1080_ANAMORPHIC,1280x720,640x480", "640x360", "1280x720");
  EXPECT_EQ(get_default_aspect_ratio(1), 0x10u);
  EXPECT_EQ(describe(get_maximum_resolution_aspect(1)), "1920x1080 1920x1080 0x10 visible");
  // 640x480 has flags 0x4 and is no candidate. The smallest entry with exactly 0x10 is the hidden
  // 640x360, so hidden entries count here.
  EXPECT_EQ(describe(get_minimum_resolution_aspect(1)), "640x360 640x360 0x10 hidden");
  EXPECT_EQ(str(libs_resolution_get_aspect_ratio(1)), "16:9");
}

TEST_F(Queries, AspectOfAnAnamorphicDefault) {
  // The default name 1920x1080 finds the anamorphic entry, which carries that name but is 1440
  // wide. No other entry has flags 0x110, so it is both maximum and minimum. Matching on the
  // shared bit 0x10 would make 1280x720 the minimum.
  one_set("1920x1080_ANAMORPHIC,1280x720,640x480", "", "1920x1080");
  EXPECT_EQ(get_default_aspect_ratio(1), 0x110u);
  EXPECT_EQ(describe(get_maximum_resolution_aspect(1)), "1920x1080 1440x1080 0x110 visible");
  EXPECT_EQ(describe(get_minimum_resolution_aspect(1)), "1920x1080 1440x1080 0x110 visible");
  EXPECT_EQ(str(libs_resolution_get_aspect_ratio(1)), "16:9");
}

TEST_F(Queries, AspectWhenTheDefaultIsNotInTheList) {
  // F becomes the first entry's flags (0x4): the maximum is the first entry and the minimum
  // the last entry sharing its flags.
  one_set("1600x1200,1280x720,640x480,320x180", "", "800x600");
  // 800x600 is not configured, so the flags come from 1600x1200. 320x180 is smaller than VGA but
  // has flags 0x10, which keeps it from being the minimum.
  EXPECT_EQ(get_default_aspect_ratio(1), 0x4u);
  EXPECT_EQ(describe(get_maximum_resolution_aspect(1)), "1600x1200 1600x1200 0x4 visible");
  EXPECT_EQ(describe(get_minimum_resolution_aspect(1)), "VGA 640x480 0x4 hidden");
  EXPECT_EQ(str(libs_resolution_get_aspect_ratio(1)), "4:3");
}

TEST_F(Queries, AspectOfADefaultWithoutClass) {
  one_set("d1_pal,cif_pal", "", "720x576");
  EXPECT_EQ(get_default_aspect_ratio(1), 0x2u);
  // Flags 0x2 have no aspect ratio text, so the result is null and callers must check for it. The
  // maximum and minimum still work because they compare just the flags.
  EXPECT_EQ(libs_resolution_get_aspect_ratio(1), nullptr);
  EXPECT_EQ(describe(get_maximum_resolution_aspect(1)), "720x576 720x576 0x2 visible");
  EXPECT_EQ(describe(get_minimum_resolution_aspect(1)), "CIF 352x288 0x2 hidden")
      << "alias entries take part";
}

}  // namespace
