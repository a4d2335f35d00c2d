// SPDX-License-Identifier: MIT
// Building the per-capture-mode lists of one resolution set from its three strings.
#include <resolution.h>

#include "catalogue/catalogue.h"
#include "config/list_builder.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::describe;
using restest::LibraryTest;

// Turns the list of capture mode m into lines such as "1920x1080 1920x1080 0x10 visible": name,
// size, flags, visibility. Only the bare pointer is handed over, so the lines end where the list's
// own terminator stands, not at a known length.
std::vector<std::string> mode(const res::SetLists &lists, int m) {
  return describe(res::mode_list(lists, m).data());
}

class ListBuilder : public LibraryTest {
 protected:
  // Lists that must outlive the builds that copy from them, as a load's sets do.
  std::vector<res::Owned<res::SetLists>> lists_of_the_load_;
};

// A string holds one item more than it has semicolons: "" is one empty item and ";" is two. The
// counts in the cases follow from that.
struct CountCase {
  const char *label;
  const char *visible, *hidden, *defaults;
  int modes;  // 0: rejected
  friend std::ostream &operator<<(std::ostream &os, const CountCase &c) { return os << c.label; }
};

class CountingRule : public LibraryTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountingRule, AcceptsOnlyMatchingItemCounts) {
  const CountCase &c = GetParam();
  res::Owned<res::SetLists> lists = res::build_resolution_lists(c.visible, c.hidden, c.defaults, true);
  if (c.modes == 0) {
    EXPECT_EQ(lists, nullptr);
    EXPECT_TRUE(logged(LOG_ERR, "Invalid resolution set configuration"));
  } else {
    ASSERT_NE(lists, nullptr) << log_text();
    EXPECT_EQ(lists->modes.size(), static_cast<size_t>(c.modes));
  }
}

// The visible string sets the number of modes and the hidden one must match it exactly:
// "640x480;320x240" with "" is two against one and is rejected, with ";" it is two against two.
// Defaults may be a single item or one per mode: for "a;b;c" both "x" and "x;;y" are accepted,
// while "x;y" is neither one nor three.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountingRule,
    ::testing::Values(CountCase{"OneMode", "640x480", "", "640x480", 1},
                      CountCase{"TwoModesEmptyHidden", "640x480;320x240", "", "640x480", 0},
                      CountCase{"TwoModesTwoEmptyHidden", "640x480;320x240", ";", "640x480", 2},
                      CountCase{"OneDefaultForThree", "a;b;c", ";;", "x", 3},
                      CountCase{"TwoDefaultsForThree", "a;b;c", ";;", "x;y", 0},
                      CountCase{"ThreeDefaultsForThree", "a;b;c", ";;", "x;;y", 3},
                      CountCase{"MoreHiddenItems", "a", ";", "x", 0},
                      CountCase{"EmptyEverything", "", "", "", 1}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ListBuilder, CatalogueOrderWhateverTheConfiguredOrder) {
  auto lists = res::build_resolution_lists("320x240,1920x1080,640x480", "", "x", false);
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(restest::names(res::mode_list(*lists, 0).data()), "1920x1080,640x480,320x240");
  // Index 3 is the entry after the three selected ones. Readers of the list stop at its null name,
  // so it has to exist and be zero throughout.
  const resolution_entry &end = res::mode_list(*lists, 0).data()[3];
  EXPECT_EQ(end.name, nullptr);
  // The OR is zero only when every field is zero. The cast keeps a negative hidden value, such as
  // the -1 of hidden entries, from passing as empty.
  EXPECT_EQ(end.width | end.height | end.flags | static_cast<uint32_t>(end.hidden), 0u);
}

TEST_F(ListBuilder, NamesMatchWholeAndIgnoringCaseOnly) {
  // "1920X1080" matches; " 640x480" and "640x480 " carry blanks; "D1" and "4K" exist only as
  // aliases; "VGA" selects the row "vga", whose entries are named "640x480".
  auto lists = res::build_resolution_lists("1920X1080, 640x480,320x240 ,D1,4K,VGA,,", "", "x", false);
  ASSERT_NE(lists, nullptr);
  // The second entry comes from the item "VGA"; both items spelled 640x480 or 320x240 with a blank
  // select nothing. The two empty items at the end add nothing either.
  EXPECT_EQ(mode(*lists, 0), (std::vector<std::string>{"1920x1080 1920x1080 0x10 visible",
                                                       "640x480 640x480 0x102 visible"}));
}

TEST_F(ListBuilder, VisibleWinsOverHiddenAndAliasesFollowTheirRow) {
  // 3840x2160 stands in both strings and yields one visible entry instead of two. The last
  // argument turns the aliases on: "4K" is hidden although its row is visible, and it comes
  // straight after that row.
  auto lists = res::build_resolution_lists("3840x2160,1280x720", "3840x2160,720x576", "x", true);
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(mode(*lists, 0), (std::vector<std::string>{
                                 "3840x2160 3840x2160 0x10 visible",
                                 "4K 3840x2160 0x10 hidden",
                                 "1280x720 1280x720 0x10 visible",
                                 "720x576 720x576 0x8 hidden",
                                 "D1 720x576 0x8 hidden",
                             }));
  // With aliases off the same visible name yields its row alone.
  auto without = res::build_resolution_lists("3840x2160", "", "x", false);
  EXPECT_EQ(mode(*without, 0), (std::vector<std::string>{"3840x2160 3840x2160 0x10 visible"}));
}

TEST_F(ListBuilder, RowsSharingAListNameAllYieldEntries) {
  // The configured names pick rows, while the entries carry a list name that rows can share. Three
  // of the items give entries called "720x576" that differ in size or flags, so entries must not
  // be merged by name.
  auto lists = res::build_resolution_lists("d1_pal,720x576,d1_sq_pal,1920x1080_ANAMORPHIC,1920x1080",
                                           "", "x", false);
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(mode(*lists, 0), (std::vector<std::string>{
                                 "1920x1080 1920x1080 0x10 visible",
                                 "1920x1080 1440x1080 0x110 visible",
                                 "720x576 768x576 0x102 visible",
                                 "720x576 720x576 0x8 visible",
                                 "720x576 720x576 0x2 visible",
                             }));
}

TEST_F(ListBuilder, EmptyItemsRepeatTheLastNonEmptyItemOfTheirString) {
  // Mode 0 has no earlier item to repeat and stays empty. Mode 2 repeats the visible 1920x1080 and
  // brings the hidden 1280x720. Mode 3 brings the visible 640x480 and repeats the hidden 1280x720,
  // which comes first by catalogue order. Each string, the defaults included, is carried forward
  // on its own.
  auto lists = res::build_resolution_lists(";1920x1080;;640x480;", ";;1280x720;;", "a;;b;;", false);
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->modes.size(), 5u);
  const char *expected_names[] = {"", "1920x1080", "1920x1080,1280x720", "1280x720,640x480",
                                  "1280x720,640x480"};
  const char *expected_defaults[] = {"a", "a", "b", "b", "b"};
  for (int m = 0; m < 5; ++m) {
    EXPECT_EQ(restest::names(res::mode_list(*lists, m).data()), expected_names[m]) << "mode " << m;
    EXPECT_STREQ(res::mode_default_name(*lists, m), expected_defaults[m]) << "mode " << m;
  }
}

// A capture mode whose items all repeat earlier ones shares their list and default name: what
// the set costs grows with its distinct items. Only a non-empty item makes a list of its own,
// in either string.
TEST_F(ListBuilder, RepeatedItemsShareWhatTheyRepeat) {
  auto lists = res::build_resolution_lists(";1920x1080;;640x480;", ";;1280x720;;", "a;;b;;", false);
  ASSERT_NE(lists, nullptr);
  // The pointers are compared, not the contents, because equal contents could also come from
  // separate copies.
  auto list = [&](int m) { return res::mode_list(*lists, m).data(); };
  auto default_name = [&](int m) { return res::mode_default_name(*lists, m); };
  EXPECT_NE(list(0), list(1));
  EXPECT_NE(list(1), list(2)) << "a hidden item of its own makes a new list";
  EXPECT_NE(list(2), list(3));
  EXPECT_EQ(list(3), list(4));
  // Default names are shared independently of the lists: modes 0 and 1 have different lists but
  // the same default name, since the second default item is empty.
  EXPECT_EQ(default_name(0), default_name(1));
  EXPECT_NE(default_name(1), default_name(2));
  EXPECT_EQ(default_name(2), default_name(4));

  // Many repeats cost one list: every mode answers from the first one.
  std::string visible = "1920x1080,1280x720", hidden = "640x480";
  // Adding 1023 semicolons to each string makes 1024 items, of which only the first is not empty.
  // Both strings must grow together or the counts would no longer match.
  for (int m = 1; m < 1024; ++m) visible += ';', hidden += ';';
  auto repeated = res::build_resolution_lists(visible.c_str(), hidden.c_str(), "1280x720", true);
  ASSERT_NE(repeated, nullptr);
  ASSERT_EQ(repeated->modes.size(), 1024u);
  for (int m = 0; m < 1024; ++m) {
    ASSERT_EQ(res::mode_list(*repeated, m).data(), res::mode_list(*repeated, 0).data()) << m;
    ASSERT_EQ(res::mode_default_entry(*repeated, m), 1) << m;  // 1280x720, after 1920x1080
  }
}

// Within one set of a load, capture modes configured alike share one list (a device's sets
// repeat their capture modes' lists); another set gets a list of its own that holds the same
// entries, which outlive the first set's release.
TEST_F(ListBuilder, CaptureModesConfiguredAlikeShareTheirList) {
  res::BuiltLists built;
  const std::string visible = "1920x1080,1280x720;640x480;1920x1080,1280x720";
  const std::string hidden = "VGA;;VGA";
  auto first = res::build_resolution_lists(visible.c_str(), hidden.c_str(), "1280x720", true,
                                           &built);
  auto second = res::build_resolution_lists(visible.c_str(), hidden.c_str(), "1280x720", true,
                                            &built);
  auto alone = res::build_resolution_lists(visible.c_str(), hidden.c_str(), "1280x720", true);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(first->distinct_lists.size(), 2u);
  EXPECT_EQ(res::mode_list(*first, 0).data(), res::mode_list(*first, 2).data());
  EXPECT_NE(res::mode_list(*first, 0).data(), res::mode_list(*first, 1).data());
  EXPECT_EQ(res::mode_list(*second, 0).data(), res::mode_list(*first, 0).data());
  EXPECT_NE(&res::mode_list(*second, 0), &res::mode_list(*first, 0));
  EXPECT_EQ(res::mode_list(*second, 0).data(), res::mode_list(*second, 2).data());
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(restest::names(res::mode_list(*first, m).data()),
              restest::names(res::mode_list(*alone, m).data()))
        << m;
    EXPECT_EQ(restest::names(res::mode_list(*second, m).data()),
              restest::names(res::mode_list(*alone, m).data()))
        << m;
    EXPECT_EQ(res::mode_default_entry(*first, m), res::mode_default_entry(*alone, m)) << m;
  }
  first.reset();  // the second set's lists still hold the entries
  EXPECT_EQ(restest::names(res::mode_list(*second, 2).data()),
            restest::names(res::mode_list(*alone, 2).data()));
}

// Sets built in one load share what they built: an item pair seen before is copied from its
// list, and only an exact repeat of both items is. Each set's lists are what a build of it
// alone makes, also where items differ only in one letter's case, in one name of the same
// length, by a hidden name, or are swapped between the strings; the values are released
// between the builds, as the loader does.
TEST_F(ListBuilder, SetsOfOneLoadAnswerAsEachBuiltAlone) {
  struct Values {
    const char *visible, *hidden, *defaults;
  };
  const Values sets[] = {
      {"1920x1080,1280x720;640x480", "640x480;", "1280x720;640x480"},
      {"1920x1080,1280x720;640x480", "640x480;", "1920x1080"},     // both items repeat
      {"1920x1080,1280X720;640x480", "640x480;", "1280x720"},      // letter case differs
      {"1920x1080,1024x768;640x480", "640x480;", "1024x768"},      // as long, another name
      {"1920x1080,1280x720;640x480", "640x480,VGA;1280x720", "x"},  // hidden items differ
      {"640x480;1920x1080,1280x720", ";640x480", "640x480"},       // modes swapped
      {"640x480", "1920x1080,1280x720", "640x480"},                // strings swapped
  };
  res::BuiltLists built;
  for (const Values &set : sets) {
    SCOPED_TRACE(std::string(set.visible) + " / " + set.hidden);
    std::string visible = set.visible, hidden = set.hidden;
    auto shared = res::build_resolution_lists(visible.c_str(), hidden.c_str(), set.defaults, true,
                                              &built);
    visible.assign(visible.size(), '?');  // released, as far as the remembered items go
    hidden.assign(hidden.size(), '?');
    auto alone = res::build_resolution_lists(set.visible, set.hidden, set.defaults, true);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(alone, nullptr);
    ASSERT_EQ(shared->modes.size(), alone->modes.size());
    for (size_t m = 0; m < alone->modes.size(); ++m) {
      EXPECT_EQ(mode(*shared, static_cast<int>(m)), mode(*alone, static_cast<int>(m))) << m;
      EXPECT_EQ(res::mode_default_entry(*shared, static_cast<int>(m)),
                res::mode_default_entry(*alone, static_cast<int>(m)))
          << m;
    }
    lists_of_the_load_.push_back(std::move(shared));
  }
}

// Sets of one load whose items are alike hold one copy of the entries, whatever else differs
// between them (the default, which each set and capture mode answers for itself, or the
// other capture modes); the entries go with the last set that holds them, in any order of
// release, and only then (the sanitizer builds catch a second release or a leak).
TEST_F(ListBuilder, SetsConfiguredAlikeHoldOneCopyOfTheEntries) {
  struct Values {
    const char *visible, *hidden, *defaults;
  };
  const Values sets[] = {
      {"1920x1080,1280x720;640x480", "VGA;", "1280x720;640x480"},
      {"1920x1080,1280x720;640x480", "VGA;", "1920x1080;nothing"},  // defaults differ
      {"1920x1080,1280x720;320x240", "VGA;", "1280x720"},           // mode 1 differs
      {"1920x1080,1280x720;640x480", "VGA;", "1280X720;640X480"},   // defaults' case
  };
  for (const int released_first : {0, 1, 3}) {
    SCOPED_TRACE("released first: set " + std::to_string(released_first));
    res::BuiltLists built;
    std::vector<res::Owned<res::SetLists>> shared;
    for (const Values &set : sets)
      shared.push_back(
          res::build_resolution_lists(set.visible, set.hidden, set.defaults, true, &built));
    for (const auto &lists : shared) ASSERT_NE(lists, nullptr);
    for (size_t s = 1; s < shared.size(); ++s)
      EXPECT_EQ(res::mode_list(*shared[s], 0).data(), res::mode_list(*shared[0], 0).data()) << s;
    EXPECT_EQ(res::mode_list(*shared[1], 1).data(), res::mode_list(*shared[0], 1).data());
    EXPECT_NE(res::mode_list(*shared[2], 1).data(), res::mode_list(*shared[0], 1).data());
    shared[static_cast<size_t>(released_first)].reset();
    for (size_t s = 0; s < shared.size(); ++s) {
      if (!shared[s]) continue;
      const Values &set = sets[s];
      const auto alone = res::build_resolution_lists(set.visible, set.hidden, set.defaults, true);
      for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(mode(*shared[s], m), mode(*alone, m)) << "set " << s << " mode " << m;
        EXPECT_EQ(res::mode_default_entry(*shared[s], m), res::mode_default_entry(*alone, m))
            << "set " << s << " mode " << m;
        EXPECT_STREQ(res::mode_default_name(*shared[s], m), res::mode_default_name(*alone, m));
      }
    }
  }
}

TEST_F(ListBuilder, SingleDefaultServesEveryModeEvenWhenEmpty) {
  // The empty defaults string counts as one item, so it is accepted for three modes and gives each
  // an empty name instead of a null pointer.
  auto lists = res::build_resolution_lists("a;b;c", ";;", "", false);
  ASSERT_NE(lists, nullptr);
  for (int m = 0; m < 3; ++m) EXPECT_STREQ(res::mode_default_name(*lists, m), "");
  auto one = res::build_resolution_lists("a;b", ";", "640X480", false);
  EXPECT_STREQ(res::mode_default_name(*one, 1), "640X480") << "defaults are kept as written";
}

TEST_F(ListBuilder, EveryCatalogueRowVisibleAndHiddenWithAliases) {
  std::string all;
  for (int row = 0; row < res::kCatalogueRows; ++row) {
    if (row) all += ",";
    all += res::resolution_catalogue[row].name;
  }
  auto lists = res::build_resolution_lists(all.c_str(), all.c_str(), "x", true);
  ASSERT_NE(lists, nullptr);
  // Each row counts once although both strings name it. The 48 on top are the alias entries that
  // the last argument adds.
  EXPECT_EQ(res::mode_list(*lists, 0).size(), static_cast<size_t>(res::kCatalogueRows + 48));
  // The empty visible string is still one item and so matches the single hidden item. Every entry
  // then comes from the hidden string and carries -1, with the null name ending the walk.
  auto hidden = res::build_resolution_lists("", all.c_str(), "x", false);
  for (const resolution_entry *e = res::mode_list(*hidden, 0).data(); e->name; ++e) EXPECT_EQ(e->hidden, -1);
}

}  // namespace
