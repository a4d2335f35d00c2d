// SPDX-License-Identifier: MIT
// The per-call frame: channel to capture mode and image source, the source's active set from
// the status cache, checked against the loaded sets with the fallback set behind it.
#include <resolution.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::SetGroup;
using restest::set_mode_conf;

// Two sets of two capture modes; every list is told apart by its first entry.
const SetGroup kAlpha = {"Alpha", "1920x1080;640x480", "1920x1080,1280x720;640x480", ";"};
const SetGroup kBeta = {"Beta", "2560x1440;320x240", "2560x1440;320x240", ";"};

// An empty list begins with its terminator, whose name is null, so it is reported as "(empty)"
// instead of building a string from a null pointer. The list pointer itself must not be null.
std::string head(const resolution_entry *list) { return list->name ? list->name : "(empty)"; }

struct ChannelCase {
  int channel;
  const char *expected;  // head of the list the channel gets
};

class Frame : public LibraryTest {
 protected:
  // Crosses sources and sets on purpose: source 0 gets index 1 and source 1 index 0, so an answer
  // taken from the wrong source starts with a different name.
  void two_sources(bool multi) {
    write_resolution_conf(set_mode_conf(2, multi, {kAlpha, kBeta}));
    write_image_sources(2);
    set_allowed_sets("");
    set_active_set(0, 1);  // source 0 shows Beta
    set_active_set(1, 0);  // source 1 shows Alpha
  }
};

TEST_F(Frame, ChannelsSelectCaptureModeAndSource) {
  two_sources(true);
  // Channel 2 stands for capture mode 1 and source 1; that source's ACTIVE_SET is 0, so the answer
  // is Alpha's second list, headed by 640x480. The lowest int is spelled -2147483647 - 1 because
  // 2147483648 does not fit an int.
  const ChannelCase cases[] = {
      {1, "2560x1440"},  // mode 0 of Beta (source 0)
      {2, "640x480"},    // mode 1 of Alpha (source 1)
      {0, "2560x1440"},  // out of range: mode 0, source 0
      {-1, "2560x1440"},
      {3, "2560x1440"},
      {-2147483647 - 1, "2560x1440"},
  };
  for (const ChannelCase &c : cases)
    EXPECT_EQ(head(get_resolution_list_all(c.channel)), c.expected) << "channel " << c.channel;
  EXPECT_EQ(log_text(), "") << "valid active sets log nothing";
}

TEST_F(Frame, WithoutMultipleCaptureModesEveryChannelReadsSourceZero) {
  two_sources(false);
  EXPECT_EQ(head(get_resolution_list_all(1)), "2560x1440");
  // The channel still picks the capture mode, only the source is pinned: Beta's second list starts
  // with 320x240, whereas source 1 would have answered with Alpha's 640x480.
  EXPECT_EQ(head(get_resolution_list_all(2)), "320x240") << "mode 1 of source 0's set";
}

TEST_F(Frame, SourceComesFromTheChannelNotTheCaptureMode) {
  // One capture mode, two image sources: channel 2 is capture mode 0 of source 1.
  write_resolution_conf(set_mode_conf(2, true, {{"A", "1920x1080", "1920x1080", ""},
                                                {"B", "640x480", "640x480", ""}}));
  write_image_sources(2);
  set_active_set(0, 0);
  set_active_set(1, 1);
  EXPECT_EQ(head(get_resolution_list_all(1)), "1920x1080");
  EXPECT_EQ(head(get_resolution_list_all(2)), "640x480");
}

struct ActiveCase {
  const char *label;
  const char *allowed;  // allowed sets, nullptr for all
  int active;           // ACTIVE_SET of source 0; -100: no record
  const char *expected;
  std::vector<std::string> logs;
  friend std::ostream &operator<<(std::ostream &os, const ActiveCase &c) { return os << c.label; }
};

class ActiveSet : public Frame, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(ActiveSet, InvalidValuesFallBack) {
  const ActiveCase &c = GetParam();
  // Gamma has no hidden list, so its group is incomplete and must not load. The row with
  // ACTIVE_SET 2 points at exactly this set.
  write_resolution_conf(set_mode_conf(3, false, {kAlpha, kBeta, {"Gamma", "x", "x", nullptr}}));
  if (c.allowed) set_allowed_sets(c.allowed);
  if (c.active != -100) set_active_set(0, c.active);
  // Initializing first and then clearing the log drops the messages of loading, such as the one
  // about Gamma, so that the lines compared below come from the single query.
  libs_resolution_init();
  restest::clear_log();
  EXPECT_EQ(head(get_resolution_list_all(1)), c.expected);
  std::vector<std::string> lines;
  for (const auto &line : restest::log_lines()) lines.push_back(line.text);
  EXPECT_EQ(lines, c.logs);
}

const std::vector<std::string> kReadFailed = {"Could not read resolution parameters.",
                                              "Source = 0, group = RESOLUTIONS_IS0"};

// ACTIVE_SET counts from 0 while set numbers count from 1. So 9 asks for set 10 and is an invalid
// set, -1 asks for set 0 and falls back silently, and 2147483647 wraps to a negative number, which
// gives the other message. With only set "2" allowed, Beta is the fallback.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActiveSet,
    ::testing::Values(
        ActiveCase{"Valid", nullptr, 1, "2560x1440", {}},
        ActiveCase{"MissingRecordUsesSetZero", nullptr, -100, "1920x1080", kReadFailed},
        ActiveCase{"MissingRecordSetZeroNotLoaded", "2", -100, "2560x1440",
                   {kReadFailed[0], kReadFailed[1], "invalid resolution set"}},
        ActiveCase{"AboveNine", nullptr, 9, "1920x1080", {"invalid resolution set"}},
        ActiveCase{"Huge", nullptr, 2147483647, "1920x1080", {"invalid capture mode"}},
        ActiveCase{"Negative", nullptr, -2, "1920x1080", {"invalid capture mode"}},
        ActiveCase{"MinusOneIsSetNumberZero", nullptr, -1, "1920x1080", {}},
        ActiveCase{"NamesAnIncompleteSet", nullptr, 2, "1920x1080", {"invalid resolution set"}},
        ActiveCase{"NamesAnUnconfiguredSet", nullptr, 5, "1920x1080", {"invalid resolution set"}},
        ActiveCase{"NamesAnUnallowedSet", "2", 0, "2560x1440", {"invalid resolution set"}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Frame, SetNumbersOfTheRFunctions) {
  write_resolution_conf(set_mode_conf(2, false, {kAlpha, kBeta}));
  // Source 0 runs Beta, so the 1920x1080 expected for bad set numbers shows that the fallback is
  // Alpha and not the set the source has active.
  set_active_set(0, 1);
  libs_resolution_init();
  struct {
    int set;
    const char *expected;
    const char *log;
  } cases[] = {{1, "1920x1080", nullptr},
               {2, "2560x1440", nullptr},
               {0, "1920x1080", nullptr},
               {-1, "1920x1080", "invalid capture mode"},
               {10, "1920x1080", "invalid resolution set"},
               {3, "1920x1080", "invalid resolution set"}};
  for (const auto &c : cases) {
    restest::clear_log();
    EXPECT_EQ(head(get_resolution_list_r(c.set, 1)), c.expected) << "set " << c.set;
    EXPECT_EQ(log_text(), c.log ? "<4> " + std::string(c.log) + "\n" : "") << "set " << c.set;
  }
}

TEST_F(Frame, RFunctionsBeforeInitializationAnswerEmpty) {
  write_resolution_conf(set_mode_conf(1, false, {kAlpha}));
  EXPECT_EQ(get_resolution_list_r(1, 1)->name, nullptr);
  // Starting from 7 proves that the call writes both outputs; sizes left untouched would add up to
  // 14.
  uint32_t w = 7, h = 7;
  get_max_resolution_r(&w, &h, 1, 1);
  EXPECT_EQ(w + h, 0u);
  w = h = 7;
  get_max_resolution_non_hidden_r(&w, &h, 1, 1);
  EXPECT_EQ(w + h, 0u);
  EXPECT_EQ(libs_resolution_is_initialized(), 0) << "they never initialize";
}

TEST_F(Frame, FollowsAnotherProcessChangingTheActiveSet) {
  write_resolution_conf(set_mode_conf(2, false, {kAlpha, kBeta}));
  set_active_set(0, 0);
  uint32_t w = 0, h = 0;
  get_max_resolution(&w, &h, 1);
  EXPECT_EQ(w, 1920u);

  // The change must come from another process. The child leaves with _exit so that it neither
  // continues the test run nor runs the parent's exit handlers, and its status carries any failed
  // check back. Waiting for it guarantees the new value is stored before the next query.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    set_active_set(0, 1);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  get_max_resolution(&w, &h, 1);
  EXPECT_EQ(w, 2560u) << "the active set is read at every query";
  EXPECT_EQ(head(get_resolution_list_all(1)), "2560x1440");
}

TEST_F(Frame, ReadinessFollowsTheFirstSourceRecordSilently) {
  EXPECT_EQ(libs_resolution_is_ready(), 0);
  set_active_set(1, 0);
  EXPECT_EQ(libs_resolution_is_ready(), 0);
  // No configuration was written and set index 3 exists nowhere, yet the answer turns to 1: the
  // presence of source 0's record decides, not whether its value names a loaded set.
  set_active_set(0, 3);
  EXPECT_EQ(libs_resolution_is_ready(), 1);
  EXPECT_EQ(log_text(), "");
  EXPECT_EQ(libs_resolution_is_initialized(), 0);
}

}  // namespace
