// SPDX-License-Identifier: MIT
// Indexing mode: one composed set whose capture modes are the image sources, each source's
// list chosen by its maximum size (status cache) from maxresolution.conf.
#include <glib.h>
#include <resolution.h>
#include <statuscache.h>

#include <string>
#include <vector>

#include "account/inspection.h"
#include "config/state.h"
#include "fixtures/emulation.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;

// Drives the library from outside: configuration files and status cache groups go in, and lists,
// default names and log lines are checked. The fixture's SetUp writes the resolution.conf that
// turns indexing mode on. Each test then writes the number of sources, maxresolution.conf if it
// wants one, and the maxima, all before its first query or libs_resolution_init(). Source numbers
// count from 0 and channels from 1, so source 0 answers for channel 1.
constexpr const char *kIndexingConf = "[ResolutionSet]\nIndexingMode=Resolution\n";
// Each key is a source's maximum size and its value is that source's list. There is no key for
// 2000x1200 or 50x50, and NoKeyForMaximum depends on that, so a new key here can change what those
// cases test.
constexpr const char *kMaxConf =
    "[MaxResolution]\n"
    "1920x1080=1920x1080,1280x720,640x480\n"
    "2592x1944=2592x1944,1920x1080,1280x720\n"
    "1280x720=1280x720,640x480\n";
constexpr const char *kMaxConfFile = "/usr/share/resolutions/maxresolution.conf";

// True when a line of that priority starting with `prefix` was logged.
bool logged_starting(int priority, const std::string &prefix) {
  // A line shorter than the prefix compares unequal, so no length check is needed first.
  for (const restest::LogLine &line : restest::log_lines())
    if (line.priority == priority && line.text.compare(0, prefix.size(), prefix) == 0)
      return true;
  return false;
}

// Stops at the last colon because the rest of the line is left open, so use it with
// logged_starting(). For "2000x1200" and "1920x1200" it starts "Failed to read 2000x1200 (using
// 1920x1200) in ".
std::string no_key_warning(const std::string &key, const std::string &used) {
  return "Failed to read " + key + " (using " + used + ") in " + kMaxConfFile + ": ";
}

// Default name of the composed set for a channel, as configured.
std::string default_name(int channel) {
  // The caller owns the returned string. A null becomes the text "(null)", since building a
  // std::string from null is undefined, and g_free() accepts null.
  char *name = get_default_resolution_name_r(1, channel);
  std::string out = name ? name : "(null)";
  g_free(name);
  return out;
}

class Indexing : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    write_resolution_conf(kIndexingConf);
  }
};

class IndexingDeath : public Indexing {
 protected:
  void SetUp() override {
    // Must be set before the EXPECT_EXIT in the test body. GoogleTest restores its flags after
    // each test, so other fixtures keep their own style.
    GTEST_FLAG_SET(death_test_style, emulation::isolated_death_test_style());
    Indexing::SetUp();
  }
};

// The three vectors run in parallel and are read at index channel - 1 without a bounds check, so
// each needs one element per source.
struct CompositionCase {
  const char *label;
  std::vector<resolution_size> maxima;  // one per image source
  std::vector<std::string> lists;       // names per channel
  std::vector<std::string> defaults;    // default name per channel
  friend std::ostream &operator<<(std::ostream &os, const CompositionCase &c) {
    return os << c.label;
  }
};

class Composition : public Indexing, public ::testing::WithParamInterface<CompositionCase> {};

TEST_P(Composition, EachChannelGetsItsSourcesList) {
  const CompositionCase &c = GetParam();
  const int sources = static_cast<int>(c.maxima.size());
  write_image_sources(sources);
  write_maxresolution_conf(kMaxConf);
  // Fills all sources' maxima in one call, where other tests write one record at a time. It is an
  // ASSERT because every check below depends on these maxima.
  ASSERT_EQ(libs_resolution_fill_max_resolution_cache(sources, c.maxima.data()), 1)
      << log_text();

  EXPECT_EQ(libs_resolution_is_indexing_mode_resolution(), 1);
  EXPECT_EQ(res::inspect_state().image_sources, sources);
  EXPECT_EQ(res::inspect_state().capture_modes, sources);
  EXPECT_FALSE(res::inspect_state().multi_capture_modes);
  for (int channel = 1; channel <= sources; ++channel) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    const resolution_entry *list = get_resolution_list_all(channel);
    EXPECT_EQ(restest::names(list), c.lists[channel - 1]);
    // The entry with a null name ends the list.
    for (const resolution_entry *e = list; e->name; ++e) EXPECT_EQ(e->hidden, 0) << e->name;

    // Starting from 0 makes an output that the call leaves unset fail the comparison.
    uint32_t w = 0, h = 0;
    get_max_resolution(&w, &h, channel);
    EXPECT_EQ(w, c.maxima[channel - 1].width);
    EXPECT_EQ(h, c.maxima[channel - 1].height);

    EXPECT_EQ(default_name(channel), c.defaults[channel - 1]);
    resolution_entry def = get_default_resolution(channel);
    ASSERT_NE(def.name, nullptr);
    EXPECT_EQ(std::string(def.name), c.defaults[channel - 1]);
  }
  // A channel beyond the sources reads capture mode 0, the first source.
  EXPECT_EQ(restest::names(get_resolution_list_all(sources + 1)), c.lists[0]);
  // Every maximum in these cases has a key in kMaxConf, so a warning here would mean that a lookup
  // missed its key.
  EXPECT_EQ(log_count("invalid resolution set"), 0) << log_text();
  EXPECT_FALSE(logged_starting(LOG_WARNING, "Failed to read")) << log_text();
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Composition,
    ::testing::Values(
        CompositionCase{"OneSource",
                        {{1920, 1080}},
                        {"1920x1080,1280x720,640x480"},
                        {"1920x1080"}},
        CompositionCase{"TwoEqualSources",
                        {{1280, 720}, {1280, 720}},
                        {"1280x720,640x480", "1280x720,640x480"},
                        {"1280x720", "1280x720"}},
        // Only a repeat of the directly preceding source reuses its list: the third source
        // must not inherit the second one's.
        CompositionCase{"ThreeSourcesABA",
                        {{1920, 1080}, {2592, 1944}, {1920, 1080}},
                        {"1920x1080,1280x720,640x480", "2592x1944,1920x1080,1280x720",
                         "1920x1080,1280x720,640x480"},
                        {"1920x1080", "2592x1944", "1920x1080"}}),
    [](const auto &info) { return std::string(info.param.label); });

// The records name active sets 5 and 8, yet the lists follow only the sizes: 2592x1944 for channel
// 1 and 1280x720 for channel 2.
TEST_F(Indexing, ActiveSetIsIgnored) {
  write_image_sources(2);
  write_maxresolution_conf(kMaxConf);
  set_source_record(0, 5, 2592, 1944);
  set_source_record(1, 8, 1280, 720);
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "2592x1944,1920x1080,1280x720");
  EXPECT_EQ(restest::names(get_resolution_list_all(2)), "1280x720,640x480");
  set_active_set(0, -3);  // also clears source 0's maximum; the loaded lists stay
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "2592x1944,1920x1080,1280x720");
  EXPECT_EQ(log_count("invalid resolution set"), 0) << log_text();
}

struct FallbackCase {
  const char *label;
  resolution_size maximum;
  const char *key;
  const char *list_text;  // the text chosen in place of a configured one
  friend std::ostream &operator<<(std::ostream &os, const FallbackCase &c) {
    return os << c.label;
  }
};

class NoKeyForMaximum : public Indexing, public ::testing::WithParamInterface<FallbackCase> {};

// The fallback text is a single name, so the same string is expected as the list, as the default
// name and in the warning. For 2000x1200 that is 1920x1200, which is within both limits.
TEST_P(NoKeyForMaximum, UsesTheFirstCatalogueSizeThatFits) {
  const FallbackCase &c = GetParam();
  write_image_sources(1);
  write_maxresolution_conf(kMaxConf);
  // The cast turns 0xffffffff into -1, which is why that case expects the key "-1x-1" although the
  // fit is judged on unsigned values.
  set_source_record(0, 0, static_cast<int>(c.maximum.width), static_cast<int>(c.maximum.height));
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), c.list_text);
  EXPECT_EQ(default_name(1), c.list_text);
  EXPECT_TRUE(logged_starting(LOG_WARNING, no_key_warning(c.key, c.list_text))) << log_text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoKeyForMaximum,
    ::testing::Values(FallbackCase{"BetweenKeys", {2000, 1200}, "2000x1200", "1920x1200"},
                      FallbackCase{"NothingFits", {50, 50}, "50x50", "1920x1080"},
                      // Sizes compare unsigned: the largest maximum fits the first row.
                      FallbackCase{"LargestUnsigned", {0xffffffffu, 0xffffffffu}, "-1x-1",
                                   "10240x2560"}),
    [](const auto &info) { return std::string(info.param.label); });

// Sources 1 and 2 each repeat the one before, so they reuse its result and the missing key is
// reported once, not three times.
TEST_F(Indexing, EqualMaximaAreLookedUpOnce) {
  write_image_sources(3);
  write_maxresolution_conf(kMaxConf);
  set_source_record(0, 0, 2000, 1200);
  set_source_record(1, 0, 2000, 1200);
  set_source_record(2, 0, 2000, 1200);
  libs_resolution_init();
  EXPECT_EQ(restest::names(get_resolution_list_all(3)), "1920x1200");
  EXPECT_EQ(default_name(3), "1920x1200");
  int warnings = 0;
  // rfind() with position 0 matches only at the start of the line, and the comparison adds 1 or 0.
  for (const restest::LogLine &line : restest::log_lines())
    warnings += line.text.rfind("Failed to read 2000x1200", 0) == 0;
  EXPECT_EQ(warnings, 1) << log_text();
}

// "Bogus" yields no list entry but is still the default name, so the default comes from the
// configured text and not from the finished list.
TEST_F(Indexing, DefaultIsTheFirstNameEvenWhenUnknown) {
  write_image_sources(1);
  write_maxresolution_conf("[MaxResolution]\n1280x720=Bogus,1280x720,640x480\n");
  set_source_record(0, 0, 1280, 720);
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "1280x720,640x480");
  EXPECT_EQ(default_name(1), "Bogus");
}

// Writes only some parameters of a source's group, so that a full read returns fewer.
void write_partial_group(const char *group, int32_t active, int32_t width) {
  scache_param a = {"ACTIVE_SET", 4, &active, 1};
  scache_param w = {"MAX_WIDTH", 4, &width, 1};
  scache_param *params[] = {&a, &w, nullptr};
  // The group must exist before its parameters are set. A failed ASSERT leaves only this helper,
  // and the calling test goes on.
  ASSERT_EQ(sc_create_group(group, 100, 0), 0);
  ASSERT_EQ(sc_set_group(group, params, 2), 2);
}

// Source 1 has a width of 2592 but no height, and the width is not used alone: the whole size
// becomes 1920x1080. That size has a key, so the full configured list is expected.
TEST_F(Indexing, UnreadableGroupCountsAs1920x1080) {
  write_image_sources(3);
  write_maxresolution_conf(kMaxConf);
  set_source_record(0, 0, 1280, 720);
  write_partial_group("RESOLUTIONS_IS1", 0, 2592);  // MAX_HEIGHT missing
  // no group at all for source 2
  libs_resolution_init();
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "1280x720,640x480");
  EXPECT_EQ(restest::names(get_resolution_list_all(2)), "1920x1080,1280x720,640x480");
  EXPECT_EQ(restest::names(get_resolution_list_all(3)), "1920x1080,1280x720,640x480");
  EXPECT_EQ(default_name(2), "1920x1080");
  // One error for each unreadable source, even though both end up with the same maximum.
  EXPECT_EQ(log_count("Could not read resolution parameters."), 2) << log_text();
  EXPECT_TRUE(logged(LOG_ERR, "Source = 1, group = RESOLUTIONS_IS1")) << log_text();
  EXPECT_TRUE(logged(LOG_ERR, "Source = 2, group = RESOLUTIONS_IS2")) << log_text();
  EXPECT_FALSE(logged(LOG_ERR, "Source = 0, group = RESOLUTIONS_IS0")) << log_text();
}

struct UnloadableCase {
  const char *label;
  const char *file;  // nullptr: no maxresolution.conf at all
  friend std::ostream &operator<<(std::ostream &os, const UnloadableCase &c) {
    return os << c.label;
  }
};

class UnloadableMaxConf : public Indexing, public ::testing::WithParamInterface<UnloadableCase> {};

// With no keys to look up, each maximum falls back to the catalogue size that fits, here its own
// name. A list of one name also shows that the longer lists in the broken file were not used.
TEST_P(UnloadableMaxConf, EverySourceTakesTheFallbackText) {
  if (GetParam().file) write_maxresolution_conf(GetParam().file);
  write_image_sources(2);
  set_source_record(0, 0, 1920, 1080);
  set_source_record(1, 0, 1280, 720);
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "1920x1080");
  EXPECT_EQ(restest::names(get_resolution_list_all(2)), "1280x720");
  EXPECT_TRUE(logged_starting(LOG_ERR, std::string("Failed to load ") + kMaxConfFile + ": "))
      << log_text();
  EXPECT_TRUE(logged_starting(LOG_WARNING, no_key_warning("1920x1080", "1920x1080")))
      << log_text();
  // The second maximum differs from the first, so it is looked up separately and gets its own
  // warning.
  EXPECT_TRUE(logged_starting(LOG_WARNING, no_key_warning("1280x720", "1280x720")))
      << log_text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnloadableMaxConf,
    ::testing::Values(UnloadableCase{"Missing", nullptr},
                      // Keys parsed before the broken line must not be used either.
                      UnloadableCase{"BrokenLine",
                                     "[MaxResolution]\n1920x1080=1920x1080,1280x720,640x480\n"
                                     "1280x720=1280x720,640x480\nnot a key file line\n"}),
    [](const auto &info) { return std::string(info.param.label); });

// A semicolon separates capture modes in a set's strings, so this one source's text would count as
// two modes.
TEST_F(IndexingDeath, ListTextWithSemicolonEndsInitialization) {
  write_image_sources(1);
  write_maxresolution_conf("[MaxResolution]\n1920x1080=1920x1080;1280x720\n");
  set_source_record(0, 0, 1920, 1080);
  // The statement runs in a child process, so the exit does not end the test program. The middle
  // of the pattern lets other output, over several lines, stand between the two messages.
  EXPECT_EXIT(libs_resolution_init(), ::testing::ExitedWithCode(1),
              "Invalid resolution set configuration(.|\n)*init failed!");
}

}  // namespace
