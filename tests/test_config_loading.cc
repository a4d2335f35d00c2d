// SPDX-License-Identifier: MIT
// Loading resolution.conf and le-framework.conf at the first query of a process.
#include <gmock/gmock.h>
#include <pthread.h>
#include <resolution.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/paths.h"
#include "account/tool_load.h"
#include "account/inspection.h"
#include "config/state.h"
#include "fixtures/emulation.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::SetGroup;
using restest::set_mode_conf;

// The fields are name, default, visible and hidden resolutions. The three sets have different
// widest sizes, 1920, 1280 and 640, so a width alone tells which set answered.
const SetGroup kFirst = {"First", "1920x1080", "1920x1080,1280x720", ""};
const SetGroup kSecond = {"Second", "1280x720", "1280x720,640x480", ""};
const SetGroup kThird = {"Third", "640x480", "640x480,320x240", ""};

// Width of the maximum of set number n, or 0 when that set is not loaded.
uint32_t max_width_of_set(int n) {
  // The query itself loads the configuration when nothing is loaded yet, so a test may call this
  // straight after writing its files.
  uint32_t w = 0, h = 0;
  return get_max_resolution_index(&w, &h, n, 1) == 1 ? w : 0;
}

class ConfigLoading : public LibraryTest {};
class ConfigLoadingDeath : public LibraryTest {
 protected:
  void SetUp() override {
    // EXPECT_EXIT reads the flag when it runs, so setting it here covers the death tests built on
    // this fixture. gtest puts its flags back when the test object is destroyed.
    GTEST_FLAG_SET(death_test_style, emulation::isolated_death_test_style());
    LibraryTest::SetUp();
  }
};

TEST_F(ConfigLoading, DeviceBuildReadsTheFixedPaths) {
  // A null root means no prefix: the paths come back exactly as they are on the device.
  res::set_config_root(nullptr);
  EXPECT_STREQ(res::paths().resolution_conf, "/usr/share/resolutions/resolution.conf");
  EXPECT_STREQ(res::paths().le_framework_conf, "/etc/sysconfig/le-framework.conf");
  EXPECT_STREQ(res::paths().maxresolution_conf, "/usr/share/resolutions/maxresolution.conf");
  EXPECT_STREQ(res::paths().sets_conf, "/usr/share/resolutions/sets.conf");
}

TEST_F(ConfigLoading, RootWhosePathsDoNotFitLeavesNothingToRead) {
  // maxresolution.conf has the longest path: a root that makes it exactly PATH_MAX - 1
  // characters fits; one character more must not cut any path short (a cut path names
  // another file), nor fall back to the device's own files.
  const std::string longest = "/usr/share/resolutions/maxresolution.conf";
  // Root and longest path together make PATH_MAX - 1 characters, which leaves one byte for the
  // terminating NUL. With a PATH_MAX of 4096 and a path of 41 characters the root has 4054, and
  // 4054 + 41 = 4095.
  const std::string root = "/" + std::string(PATH_MAX - 2 - longest.size(), 'd');
  for (const std::string &longer : {root + "d", root + std::string(PATH_MAX, 'd')}) {
    // The fitting root is set again in each round, so the refusal that follows has stored paths to
    // wipe and cannot pass merely because they were empty before.
    ASSERT_TRUE(res::set_config_root(root.c_str()));
    EXPECT_EQ(res::paths().maxresolution_conf, root + longest);
    EXPECT_EQ(res::paths().resolution_conf, root + "/usr/share/resolutions/resolution.conf");
    // Cleared first, so that the ENAMETOOLONG below must come from this call.
    errno = 0;
    EXPECT_FALSE(res::set_config_root(longer.c_str()));
    EXPECT_EQ(errno, ENAMETOOLONG);
    // With the root that is one character too long, only the path of maxresolution.conf would
    // overflow. All four must be empty even so: a refused root is refused as a whole.
    const res::Paths after = res::paths();
    EXPECT_EQ(std::vector<std::string>({after.resolution_conf, after.le_framework_conf,
                                        after.maxresolution_conf, after.sets_conf}),
              std::vector<std::string>(4, ""));
  }
}

TEST_F(ConfigLoading, LoadsLazilyAtTheFirstQueryAndFreesBack) {
  write_resolution_conf(set_mode_conf(1, false, {kFirst}));
  // Writing the file loads nothing, and asking for the state does not load either; the list query
  // on the next line does.
  EXPECT_EQ(libs_resolution_is_initialized(), 0);
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "1920x1080,1280x720");
  EXPECT_EQ(libs_resolution_is_initialized(), 1);
  EXPECT_EQ(libs_resolution_is_indexing_mode_resolution(), 0);
  libs_resolution_free();
  EXPECT_EQ(libs_resolution_is_initialized(), 0);
  // The unloaded state counts one capture mode, not zero.
  EXPECT_EQ(res::inspect_state().capture_modes, 1);
  libs_resolution_free();  // a second free does nothing
  EXPECT_EQ(libs_resolution_is_initialized(), 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through macros, clang through __has_feature. The nested #if keeps
// the __has_feature(...) call away from a preprocessor that does not know it and would fail to
// parse the line.
#define RESTEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RESTEST_SANITIZED 1
#endif
#endif

// Too deep a stack in initialization would crash the whole test program here rather than fail an
// expectation. The checks after the join show that the load also gave a proper result.
TEST_F(ConfigLoading, FirstQueryRunsOnTheSmallestThreadStack) {
#ifdef RESTEST_SANITIZED
  GTEST_SKIP() << "sanitizers need more stack than the optimised build";
#else
  // Every catalogue name in each of three capture modes of three sets: the longest lists that
  // initialization can build, on a device with three image sources.
  std::string all;
  for (int row = 0; row < res::kCatalogueRows; ++row)
    all += std::string(all.empty() ? "" : ",") + res::resolution_catalogue[row].name;
  // Semicolons part the capture modes and commas the resolutions within one. The hidden text needs
  // as many parts as this one, three, and its middle part may be empty.
  const std::string modes = all + ";" + all + ";" + all;
  const std::string hidden = "640x480;;320x240";
  write_resolution_conf(set_mode_conf(3, true, {{"A", "1920x1080", modes.c_str(), hidden.c_str()},
                                                {"B", "720p", modes.c_str(), hidden.c_str()},
                                                {"C", "VGA", modes.c_str(), hidden.c_str()}}));
  write_image_sources(3);
  // An empty record allows all sets. Leaving the record out would allow them too, but would log an
  // error and break the empty-log check at the end.
  set_allowed_sets("");
  // Both numbers count from zero: the third image source, which the thread asks for as 3, uses set
  // 1.
  set_active_set(2, 0);

  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // The load happens inside the new thread because its query is the first one. A query on the main
  // thread before this would move the work to the large stack and the test would prove nothing.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, PTHREAD_STACK_MIN), 0);
  pthread_t thread;
  const resolution_entry *list = nullptr;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void *out) -> void * {
                  *static_cast<const resolution_entry **>(out) = get_resolution_list_all(3);
                  return nullptr;
                },
                &list),
            0);
  // The join must come before list is read: the thread writes it through the pointer it was given.
  // The entries themselves outlive the thread, as they belong to the library's state.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list[0].name, res::resolution_catalogue[0].name);
  EXPECT_EQ(log_text(), "");
#endif
}

TEST_F(ConfigLoading, ChangedConfigurationTakesEffectAfterFree) {
  write_resolution_conf(set_mode_conf(1, false, {kFirst}));
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "1920x1080,1280x720");
  write_resolution_conf(set_mode_conf(1, false, {kThird}));
  // The file has changed but the loaded state still answers; a rewrite goes unnoticed until the
  // state is freed.
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "1920x1080,1280x720");
  libs_resolution_free();
  // The file names 640x480 only, and the list gives its other name, VGA, right after it.
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "640x480,VGA,320x240");
}

// Sets whose lists are configured alike hold one copy of the entries; each still answers
// with its own default, and with what its default decides (the motion-detection size goes by
// the default's aspect class). The entries go with the state, once: a reload builds them anew.
TEST_F(ConfigLoading, SetsConfiguredAlikeShareTheirEntries) {
  // The visible 640x480 and the hidden VGA bring the pair 640x480,VGA each, which is why the pair
  // stands twice in the list expected below.
  const char kList[] = "1920x1080,1280x720,640x480,640x360,320x240";
  write_resolution_conf(set_mode_conf(3, false, {{"A", "1280x720", kList, "VGA"},
                                                 {"B", "640x480", kList, "VGA"},
                                                 {"C", "1280x720", "1920x1080,1280x720", "VGA"}}));
  // The caller owns the returned text and releases it with free. A null is turned into a word,
  // since building a std::string from null is undefined.
  const auto motion = [] {
    char *text = resolution_motion_detection_resolution();
    const std::string size = text != nullptr ? text : "(null)";
    std::free(text);
    return size;
  };
  // The second round runs on a state that was freed once, so entries released twice or kept from
  // the first load would show up here.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    libs_resolution_init();
    const resolution_entry *shared = get_resolution_list_r(1, 1);
    // The active set is changed while the library is loaded, and the queries that follow obey it
    // without a reload.
    set_active_set(0, 0);
    // The pointers are compared, not the contents: sets A and B have the same lists and differ in
    // their default alone, whereas C's visible list is shorter.
    EXPECT_EQ(get_resolution_list_r(2, 1), shared);
    EXPECT_NE(get_resolution_list_r(3, 1), shared);
    EXPECT_EQ(restest::names(shared), "1920x1080,1280x720,640x480,VGA,640x480,VGA,640x360,320x240");
    EXPECT_STREQ(get_default_resolution(1).name, "1280x720");
    // 1280x720 is 16:9, and 80 * 9 / 16 = 45. With set B the default is 640x480, which is 4:3, and
    // 80 * 3 / 4 = 60.
    EXPECT_EQ(motion(), "80x45");
    set_active_set(0, 1);
    EXPECT_STREQ(get_default_resolution(1).name, "640x480");
    EXPECT_EQ(motion(), "80x60");
    set_active_set(0, 2);
    EXPECT_STREQ(get_default_resolution(1).name, "1280x720");
    EXPECT_EQ(restest::names(get_resolution_list_all(1)), "1920x1080,1280x720,640x480,VGA");
    libs_resolution_free();
  }
}

TEST_F(ConfigLoading, NumberOfResolutionSetsIsClamped) {
  // Only the ninth set is 640 wide at most, so reading 640 from set 9 proves that the last set was
  // really loaded and not an earlier one repeated.
  std::vector<SetGroup> nine(9, kSecond);
  nine[8] = kThird;
  write_resolution_conf(set_mode_conf(12, false, nine));
  EXPECT_EQ(max_width_of_set(9), 640u);
  EXPECT_TRUE(logged(LOG_ERR, "Tainted NumberOfResolutionSets of value 12")) << log_text();
  // The count is read at load time, so the second half needs the state gone before its new file
  // can take effect.
  libs_resolution_free();

  restest::clear_log();
  write_resolution_conf(set_mode_conf(0, false, {kFirst, kSecond}));
  EXPECT_EQ(max_width_of_set(1), 1920u);
  // A count of 0 is raised to 1. The group of set 2 is in the file, yet it stays unread because
  // the count decides.
  EXPECT_EQ(max_width_of_set(2), 0u) << "only set 1 is read";
  EXPECT_TRUE(logged(LOG_ERR, "Tainted NumberOfResolutionSets of value 0")) << log_text();
}

struct AllowedCase {
  const char *label;
  const char *allowed;  // nullptr: no status-cache record at all
  std::vector<uint32_t> loaded_widths;  // max width of sets 1..3, 0 when not loaded
  // The widest size that set number 0 answers with, which is that of the first loaded set: 1280
  // when sets 2 and 3 are allowed.
  uint32_t fallback_width;
  friend std::ostream &operator<<(std::ostream &os, const AllowedCase &c) { return os << c.label; }
};

class AllowedSets : public LibraryTest, public ::testing::WithParamInterface<AllowedCase> {};

// Items are matched as text, not as numbers. In "1, 3" the second item is a blank and a 3, which
// is not set 3, so set 1 alone loads; in "03,2" the 03 matches nothing and set 2 remains.
TEST_P(AllowedSets, FilterSetsByTheirDecimalText) {
  const AllowedCase &c = GetParam();
  write_resolution_conf(set_mode_conf(3, false, {kFirst, kSecond, kThird}));
  // With a null the record is not written at all, which differs from an empty record: the sets
  // load the same way, but the error is logged.
  if (c.allowed) set_allowed_sets(c.allowed);
  libs_resolution_init();
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(max_width_of_set(n), c.loaded_widths[n - 1]) << "set " << n;
  uint32_t w = 0, h = 0;
  get_max_resolution_r(&w, &h, 0, 1);
  EXPECT_EQ(w, c.fallback_width) << "fallback set";
  // Compared with a bool, so the message must be there without a record and must be absent with
  // one.
  EXPECT_EQ(logged(LOG_ERR, "Could not read resolutionset allowed from status cache."),
            c.allowed == nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllowedSets,
    ::testing::Values(
        AllowedCase{"NoRecord", nullptr, {1920, 1280, 640}, 1920},
        AllowedCase{"Empty", "", {1920, 1280, 640}, 1920},
        AllowedCase{"SecondAndThird", "2,3", {0, 1280, 640}, 1280},
        AllowedCase{"LeadingBlank", "1, 3", {1920, 0, 0}, 1920},
        AllowedCase{"LeadingZero", "03,2", {0, 1280, 0}, 1280},
        AllowedCase{"NamesAMissingSet", "3,5", {0, 0, 640}, 640}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ConfigLoading, SetsThatAreNotAllowedAreNotReadAtAll) {
  write_resolution_conf(set_mode_conf(3, false, {kFirst, kSecond, kThird}));
  set_allowed_sets("2,3");
  uint32_t w = 0, h = 0;
  // The name is unknown altogether, unlike that of an incomplete last set, which is found but has
  // nothing loaded behind it.
  EXPECT_EQ(get_max_resolution_name(&w, &h, "First", 1), 0) << "set 1's name is not kept";
  EXPECT_EQ(get_max_resolution_name(&w, &h, "Second", 1), 1);
}

TEST_F(ConfigLoading, IncompleteSetGroupStopsLoading) {
  SetGroup incomplete = kSecond;
  // A null leaves the set incomplete, whereas the empty text that kFirst carries is a valid list
  // without entries.
  incomplete.hidden = nullptr;
  write_resolution_conf(set_mode_conf(3, false, {kFirst, incomplete, kThird}));
  // What was loaded before the incomplete set stays usable, so the load as a whole succeeds.
  EXPECT_EQ(max_width_of_set(1), 1920u);
  EXPECT_EQ(max_width_of_set(3), 0u) << "no set after the incomplete one is read";
  EXPECT_EQ(log_count("Failed to read ResolutionSet2"), 0) << "only the last set is reported";
}

TEST_F(ConfigLoading, IncompleteLastSetIsReportedAndKeepsItsName) {
  SetGroup incomplete = kThird;
  incomplete.hidden = nullptr;
  write_resolution_conf(set_mode_conf(3, false, {kFirst, kSecond, incomplete}));
  EXPECT_EQ(max_width_of_set(2), 1280u);
  EXPECT_TRUE(logged(LOG_WARNING, "Failed to read ResolutionSet3")) << log_text();
  uint32_t w = 0, h = 0;
  // The log is emptied after the load, so that the warning below must come from the query by name.
  restest::clear_log();
  EXPECT_EQ(get_max_resolution_name(&w, &h, "Third", 1), 0);
  EXPECT_TRUE(logged(LOG_WARNING, "invalid resolution set")) << "the name is found, unloaded";
}

TEST_F(ConfigLoading, RejectedLaterSetLeavesItsSlotEmpty) {
  SetGroup rejected = kSecond;
  // The parts are counted on both sides: the visible text has two, the empty hidden text counts as
  // one, and the mismatch gets the set refused.
  rejected.visible = "1280x720;640x480";  // two capture modes, one hidden item
  write_resolution_conf(set_mode_conf(3, false, {kFirst, rejected, kThird}));
  EXPECT_EQ(max_width_of_set(1), 1920u);
  EXPECT_EQ(max_width_of_set(2), 0u);
  // A refused set differs from an incomplete one: reading goes on, and set 3 keeps its own number
  // instead of moving up into the gap.
  EXPECT_EQ(max_width_of_set(3), 640u);
  EXPECT_TRUE(logged(LOG_ERR, "Invalid resolution set configuration"));
}

struct ModeCountCase {
  const char *label;
  std::vector<SetGroup> sets;
  int capture_modes;  // what the state records: the count of the last set built
  friend std::ostream &operator<<(std::ostream &os, const ModeCountCase &c) {
    return os << c.label;
  }
};

class CaptureModeCount : public LibraryTest,
                         public ::testing::WithParamInterface<ModeCountCase> {};

// The count is overwritten by each set that is built and left alone by a refused one. Three modes,
// a refused set, then two modes gives 2; without the last set it stays 3.
TEST_P(CaptureModeCount, IsTheCountOfTheLastSetBuilt) {
  const ModeCountCase &c = GetParam();
  write_resolution_conf(set_mode_conf(static_cast<int>(c.sets.size()), false, c.sets));
  libs_resolution_init();
  EXPECT_EQ(res::inspect_state().capture_modes, c.capture_modes) << log_text();
  libs_resolution_free();
  EXPECT_EQ(res::inspect_state().capture_modes, 1) << "free returns to one capture mode";
}

// The hidden text ";" is two empty parts, one for each capture mode, and ";;" is three. In
// kThreeModes the middle visible part is empty too and still counts as a mode.
const SetGroup kTwoModes = {"Two", "1280x720", "1920x1080;1280x720", ";"};
const SetGroup kThreeModes = {"Three", "640x480", "640x480;;320x240", ";;"};
const SetGroup kRejectedModes = {"Rejected", "640x480", "640x480;320x240", ""};

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureModeCount,
    ::testing::Values(ModeCountCase{"OneSet", {kTwoModes}, 2},
                      ModeCountCase{"LaterSetCounts", {kTwoModes, kFirst, kThreeModes}, 3},
                      ModeCountCase{"RejectedLastSetLeavesTheCount", {kThreeModes, kRejectedModes}, 3},
                      ModeCountCase{"RejectedMiddleSet", {kThreeModes, kRejectedModes, kTwoModes}, 2}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ConfigLoading, EmptyHiddenResolutionsAndOtherCaseIndexingModeAreAccepted) {
  write_resolution_conf(
      "[ResolutionSet]\nIndexingMode=resolution\nNumberOfResolutionSets=1\n"
      "MultiCaptureModesSupported=false\n[ResolutionSet1]\nName=A\nDefault=640x480\n"
      "Resolutions=640x480\nHiddenResolutions=\n");
  // The mode's name is matched with its case: "resolution" does not switch indexing mode on, so
  // the set below it is read in the ordinary way.
  EXPECT_EQ(libs_resolution_is_indexing_mode_resolution(), 0);
  EXPECT_EQ(restest::names(get_resolution_list_all(1)), "640x480,VGA");
}

struct SourcesCase {
  const char *label;
  const char *le_framework;  // nullptr: no file
  int sources;
  const char *message;  // expected LOG_ERR line, or nullptr
  friend std::ostream &operator<<(std::ostream &os, const SourcesCase &c) { return os << c.label; }
};

class ImageSources : public LibraryTest, public ::testing::WithParamInterface<SourcesCase> {};

// 1024 is the highest count accepted. A value out of range is not cut to the nearest limit, as the
// number of sets is, but replaced by 1, the same default that a missing key or file gives.
TEST_P(ImageSources, CountFromLeFramework) {
  const SourcesCase &c = GetParam();
  // The true turns on MultiCaptureModesSupported; without it the count of image sources is not
  // looked up at all.
  write_resolution_conf(set_mode_conf(1, true, {kFirst}));
  if (c.le_framework) write_le_framework(c.le_framework);
  libs_resolution_init();
  EXPECT_EQ(res::inspect_state().image_sources, c.sources);
  if (c.message) {
    bool found = false;
    for (const auto &line : restest::log_lines())
      found |= line.priority == LOG_ERR && line.text.rfind(c.message, 0) == 0;
    EXPECT_TRUE(found) << log_text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSources,
    ::testing::Values(
        SourcesCase{"Two", "[Imaging]\nNumberOfImageSources=2\n", 2, nullptr},
        SourcesCase{"Max", "[Imaging]\nNumberOfImageSources=1024\n", 1024, nullptr},
        SourcesCase{"AboveMax", "[Imaging]\nNumberOfImageSources=1025\n", 1,
                    "Tainted NumberOfImageSources of value 1025"},
        SourcesCase{"Zero", "[Imaging]\nNumberOfImageSources=0\n", 1,
                    "Tainted NumberOfImageSources of value 0"},
        SourcesCase{"MissingKey", "[Imaging]\n", 1,
                    "Failed to read NumberOfImageSources, use default: "},
        SourcesCase{"NotANumber", "[Imaging]\nNumberOfImageSources=two\n", 1,
                    "Failed to read NumberOfImageSources, use default: "},
        SourcesCase{"MissingFile", nullptr, 1,
                    "Failed to load /etc/sysconfig/le-framework.conf: "}),
    [](const auto &info) { return std::string(info.param.label); });

// No le-framework.conf is written here, so an attempt to open it would log a failure that names
// the file, as the MissingFile case shows.
TEST_F(ConfigLoading, SingleCaptureModeSwitchDoesNotOpenLeFramework) {
  write_resolution_conf(set_mode_conf(1, false, {kFirst}));
  libs_resolution_init();
  EXPECT_EQ(res::inspect_state().image_sources, 1);
  for (const auto &line : restest::log_lines())
    EXPECT_EQ(line.text.find("le-framework"), std::string::npos) << line.text;
}

struct FatalCase {
  const char *label;
  std::string conf;  // empty: no resolution.conf
  const char *allowed;
  // Each pattern must contain "init failed!": the test without exit cuts it from there, and erase
  // throws when rfind finds nothing.
  const char *pattern;  // what stderr shows, in order
  friend std::ostream &operator<<(std::ostream &os, const FatalCase &c) { return os << c.label; }
};

class FatalConfiguration : public ConfigLoadingDeath,
                           public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalConfiguration, LogsTheReasonThenInitFailedAndExits) {
  const FatalCase &c = GetParam();
  if (!c.conf.empty()) write_resolution_conf(c.conf);
  if (c.allowed) set_allowed_sets(c.allowed);
  // The statement runs in a child process, so the exit does not end the test program. The files
  // are written before it, and gtest matches the pattern against what the child put on stderr.
  EXPECT_EXIT(get_resolution_list_all(1), ::testing::ExitedWithCode(1), c.pattern);
}

// The load of programs that show or check a configuration: the same reasons, but the process
// goes on and the library stays not initialized.
TEST_P(FatalConfiguration, LoadWithoutExitReportsFalseAndStaysUninitialized) {
  const FatalCase &c = GetParam();
  if (!c.conf.empty()) write_resolution_conf(c.conf);
  if (c.allowed) set_allowed_sets(c.allowed);
  EXPECT_FALSE(res::load_without_exit());
  std::string reason = c.pattern;
  // This leaves the reason alone, such as "Failed to read IndexingMode: .*". For
  // AllowedSetsNameNoSet nothing is left, and an empty pattern matches any text, so there the
  // checks that follow carry the test.
  reason.erase(reason.rfind("init failed!"));
  EXPECT_THAT(log_text(), ::testing::ContainsRegex(reason));
  EXPECT_EQ(log_count("init failed!"), 0) << log_text();
  EXPECT_EQ(libs_resolution_is_initialized(), 0);
  const res::StateSummary summary = res::inspect_state();
  EXPECT_FALSE(summary.initialized);
  // A load that fails part of the way must not leave a half-built set behind.
  for (const res::SetSummary &set : summary.sets) EXPECT_EQ(set.capture_modes, 0);
}

// This gets past the reading of IndexingMode, so that the cases built on it fail at the key they
// leave out or spoil.
const std::string kHeaderOnly = "[ResolutionSet]\nIndexingMode=None\n";
// Two visible parts against one hidden. As the first set it makes the whole load fail; the same
// fault in a later set just leaves that slot empty.
const SetGroup kRejected = {"Bad", "1920x1080", "1920x1080;1280x720", ""};

// In FirstAllowedSetIncomplete set 1 is complete but not allowed, so set 2 is the first one to be
// read and its failure leaves nothing to fall back on.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatalConfiguration,
    ::testing::Values(
        FatalCase{"NoFile", "", nullptr,
                  "Failed to load /usr/share/resolutions/resolution.conf: .*init failed!"},
        FatalCase{"NotAKeyFile", "this is not a key file\n", nullptr,
                  "Failed to load /usr/share/resolutions/resolution.conf: .*init failed!"},
        FatalCase{"NoIndexingMode", "[ResolutionSet]\nNumberOfResolutionSets=1\n", nullptr,
                  "Failed to read IndexingMode: .*init failed!"},
        FatalCase{"NoSetCount", kHeaderOnly + "MultiCaptureModesSupported=false\n", nullptr,
                  "Failed to read NumberOfResolutionSets: .*init failed!"},
        FatalCase{"SetCountNotANumber",
                  kHeaderOnly + "NumberOfResolutionSets=x\nMultiCaptureModesSupported=false\n",
                  nullptr, "Failed to read NumberOfResolutionSets: .*init failed!"},
        FatalCase{"NoMultiCaptureSwitch", kHeaderOnly + "NumberOfResolutionSets=1\n", nullptr,
                  "Failed to read MultiCaptureModesSupported: .*init failed!"},
        FatalCase{"AllowedSetsNameNoSet", set_mode_conf(2, false, {kFirst, kSecond}), "7",
                  "init failed!"},
        FatalCase{"FirstAllowedSetIncomplete",
                  set_mode_conf(2, false, {kFirst, {"Second", "a", "b", nullptr}}), "2",
                  "Failed to read ResolutionSet2.*init failed!"},
        FatalCase{"FirstSetRejected", set_mode_conf(2, false, {kRejected, kSecond}), nullptr,
                  "Invalid resolution set configuration.*init failed!"}),
    [](const auto &info) { return std::string(info.param.label); });

}  // namespace

namespace {

TEST_F(ConfigLoading, LoadWithoutExitStartsLikeAProcessThatNeverInitialized) {
  // Indexing mode first, then a load that fails: nothing of the first load is left.
  write_resolution_conf("[ResolutionSet]\nIndexingMode=Resolution\n");
  ASSERT_TRUE(res::load_without_exit()) << log_text();
  res::StateSummary summary = res::inspect_state();
  EXPECT_TRUE(summary.initialized);
  EXPECT_TRUE(summary.indexing_mode);
  EXPECT_EQ(summary.image_sources, 1);
  EXPECT_EQ(summary.sets[0].capture_modes, 1);

  // No free is called in between: the failing load must itself clear the indexing mode and slot 0
  // left by the first one.
  write_resolution_conf("");
  EXPECT_FALSE(res::load_without_exit());
  summary = res::inspect_state();
  EXPECT_FALSE(summary.initialized);
  EXPECT_FALSE(summary.indexing_mode);
  // The unloaded state has zero image sources but one capture mode, so the two fields do not share
  // a resting value.
  EXPECT_EQ(summary.image_sources, 0);
  EXPECT_EQ(summary.capture_modes, 1);
  EXPECT_EQ(summary.sets[0].capture_modes, 0);

  // Then two sets over two image sources, of which only set 2 is allowed.
  SetGroup two_modes = kSecond;
  two_modes.visible = "1280x720;640x480";
  // Two empty hidden parts match the two visible ones; the empty text that kSecond carries would
  // get the set refused.
  two_modes.hidden = ";";
  write_resolution_conf(set_mode_conf(2, true, {kFirst, two_modes}));
  write_image_sources(2);
  set_allowed_sets("2");
  ASSERT_TRUE(res::load_without_exit()) << log_text();
  EXPECT_EQ(libs_resolution_is_initialized(), 1);
  summary = res::inspect_state();
  EXPECT_TRUE(summary.initialized);
  EXPECT_FALSE(summary.indexing_mode);
  EXPECT_TRUE(summary.multi_capture_modes);
  EXPECT_EQ(summary.image_sources, 2);
  EXPECT_EQ(summary.fallback_sources, 2);
  EXPECT_EQ(summary.capture_modes, 2);
  EXPECT_STREQ(summary.allowed_sets_value, "2");
  // Slots count from zero, so set 1 is slot 0. It stays blank and set 2 keeps slot 1, although set
  // 2 is the only one loaded.
  EXPECT_EQ(summary.sets[0].name, nullptr) << "set 1 is not read at all";
  EXPECT_EQ(summary.sets[0].capture_modes, 0);
  EXPECT_STREQ(summary.sets[1].name, "Second");
  EXPECT_EQ(summary.sets[1].capture_modes, 2);
  for (int slot = 2; slot < res::kSetSlots; ++slot) {
    EXPECT_EQ(summary.sets[slot].name, nullptr) << "slot " << slot;
    EXPECT_EQ(summary.sets[slot].capture_modes, 0) << "slot " << slot;
  }
  // Queries answer from what loaded, without loading again.
  EXPECT_EQ(restest::names(get_resolution_list_all(2)), "640x480,VGA");

  libs_resolution_free();
  EXPECT_FALSE(res::inspect_state().initialized);
}

TEST_F(ConfigLoading, ThousandCyclesOfInitQueryAndFree) {
  // Run under LeakSanitizer in the sanitizer build: every cycle must release all it loaded.
  write_resolution_conf(set_mode_conf(3, true, {kFirst, kSecond, kThird}));
  write_image_sources(2);
  // The first image source uses set 2 and the second uses set 3. The configuration is written
  // once, outside the loop, and these choices hold through all the cycles.
  set_active_set(0, 1);
  set_active_set(1, 2);
  for (int cycle = 0; cycle < 1000; ++cycle) {
    uint32_t w = 0, h = 0;
    // This query reloads the library in each cycle, as the free at the end of the cycle before has
    // emptied it. Image source 2 uses set 3, hence 640.
    get_max_resolution(&w, &h, 2);
    // ASSERT stops at the first bad cycle instead of repeating the failure up to a thousand times.
    ASSERT_EQ(w, 640u) << "cycle " << cycle;
    char *text = get_resolutions_string(1, 0);
    ASSERT_STREQ(text, "1280x720,640x480,VGA");
    // The two texts are released differently: this one with free, the default's name below with
    // g_free.
    free(text);
    char *name = libs_resolution_default_resolution_name(1);
    ASSERT_STREQ(name, "1280x720");
    g_free(name);
    libs_resolution_free();
    ASSERT_EQ(libs_resolution_is_initialized(), 0);
  }
}

}  // namespace
