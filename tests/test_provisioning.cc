// SPDX-License-Identifier: MIT
// Provisioning the per-source status-cache groups, read back through the status cache, and
// other processes following what the provisioning process wrote.
#include <resolution.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "account/inspection.h"
#include "config/state.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::SetGroup;
using restest::set_mode_conf;

constexpr const char *kIndexingConf = "[ResolutionSet]\nIndexingMode=Resolution\n";
// Each key is a maximum size and its value lists the names offered up to that size. Sizes without
// a key, such as 1000x1000, count as unconfigured in the tests below.
constexpr const char *kMaxConf =
    "[MaxResolution]\n"
    "1920x1080=1920x1080,1280x720,640x480\n"
    "1280x720=1280x720,640x480\n";
// The fields are label, defaults, visible and hidden, in that order. The default of kNarrow is
// deliberately not its largest size, so a maximum of 1280x720 cannot have been taken from the
// default.
const SetGroup kWide = {"Wide", "1920x1080", "1920x1080,1280x720", ""};
const SetGroup kNarrow = {"Narrow", "640x480", "1280x720,640x480", ""};

struct Record {
  int active, width, height;
  bool operator==(const Record &o) const {
    return active == o.active && width == o.width && height == o.height;
  }
  friend std::ostream &operator<<(std::ostream &os, const Record &r) {
    return os << "{" << r.active << ", " << r.width << "x" << r.height << "}";
  }
};

// Compares only the beginning of a line, for messages that end in a reason text the tests do not
// pin down. A line shorter than the prefix compares as different.
bool logged_starting(int priority, const std::string &prefix) {
  for (const restest::LogLine &line : restest::log_lines())
    if (line.priority == priority && line.text.compare(0, prefix.size(), prefix) == 0)
      return true;
  return false;
}

class Provisioning : public LibraryTest {
 protected:
  // The group of a source as read back; fails the test when it is missing.
  Record record(int source) const {
    // The placeholder values match no expected record, so a group that cannot be read also fails
    // the comparison in the caller. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    Record r = {-100, -100, -100};
    EXPECT_TRUE(read_source_record(source, &r.active, &r.width, &r.height))
        << "no record for source " << source;
    return r;
  }
  // Unlike record(), this does not fail the test when the group is absent, so it can be used to
  // check for absence.
  bool has_record(int source) const {
    int a, w, h;
    return read_source_record(source, &a, &w, &h);
  }
};

// The test reads sets[0] and sets[1] directly, so a case needs at least two sources, and written
// needs one value for each of them.
struct SetsCase {
  const char *label;
  std::vector<int> sets;
  std::vector<int> written;
  std::vector<std::string> errors;  // LOG_ERR lines expected
  friend std::ostream &operator<<(std::ostream &os, const SetsCase &c) { return os << c.label; }
};

class FillCacheSets : public Provisioning, public ::testing::WithParamInterface<SetsCase> {};

TEST_P(FillCacheSets, WritesEachSourcesSetWithZeroSizes) {
  const SetsCase &c = GetParam();
  write_resolution_conf(set_mode_conf(1, false, {kWide}));
  // An earlier provisioning is overwritten, sizes included.
  set_source_record(1, 6, 1920, 1080);
  const int sources = static_cast<int>(c.sets.size());
  // The call reports success even when a set number is out of range: the source gets set 0 and the
  // error line is the only trace of the replacement.
  EXPECT_EQ(libs_resolution_fill_cache(sources, c.sets.data()), 1);
  for (int i = 0; i < sources; ++i)
    EXPECT_EQ(record(i), (Record{c.written[i], 0, 0})) << "source " << i;
  for (const std::string &error : c.errors) EXPECT_TRUE(logged(LOG_ERR, error)) << log_text();
  // Adding up the messages for both sources and comparing with the expected number also proves
  // that a valid set number is not complained about.
  EXPECT_EQ(log_count("invalid resolution set " + std::to_string(c.sets[0]) + " for source 0") +
                log_count("invalid resolution set " + std::to_string(c.sets[1]) + " for source 1"),
            static_cast<int>(c.errors.size()))
      << log_text();
  EXPECT_TRUE(logged(LOG_INFO, "Added capture mode for " + std::to_string(sources) + " sources"))
      << log_text();
  EXPECT_EQ(libs_resolution_is_initialized(), 0) << "provisioning never initializes";
}

// Valid set numbers run from 0 to 8. With {3, 9} the 9 becomes 0, with {-1, 8} the -1 does and 8
// is kept. The configuration has just one set, so the range does not depend on how many sets are
// configured.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillCacheSets,
    ::testing::Values(
        SetsCase{"NineIsOutOfRange", {3, 9}, {3, 0}, {"invalid resolution set 9 for source 1"}},
        SetsCase{"NegativeAndLast", {-1, 8}, {0, 8}, {"invalid resolution set -1 for source 0"}},
        SetsCase{"FirstAndZero", {0, 0}, {0, 0}, {}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Provisioning, FirstCallOnEmptyCacheCreatesGroupsAndLogsOnlySuccess) {
  write_resolution_conf(set_mode_conf(2, true, {kWide, kNarrow}));
  ASSERT_FALSE(has_record(0));
  const int sets[] = {1, 0, 1};
  EXPECT_EQ(libs_resolution_fill_cache(3, sets), 1);
  EXPECT_EQ(record(0), (Record{1, 0, 0}));
  EXPECT_EQ(record(1), (Record{0, 0, 0}));
  EXPECT_EQ(record(2), (Record{1, 0, 0}));
  EXPECT_FALSE(has_record(3));
  const std::vector<restest::LogLine> lines = restest::log_lines();
  ASSERT_EQ(lines.size(), 1u) << log_text();
  EXPECT_EQ(lines[0].priority, LOG_INFO);
  EXPECT_EQ(lines[0].text, "Added capture mode for 3 sources");
  // What it read of resolution.conf stays with the call: the process has loaded nothing.
  const res::StateSummary summary = res::inspect_state();
  EXPECT_FALSE(summary.initialized);
  EXPECT_FALSE(summary.multi_capture_modes);
  EXPECT_EQ(summary.image_sources, 0);
}

TEST_F(Provisioning, IndexingModeWritesNothing) {
  write_resolution_conf(kIndexingConf);
  set_source_record(0, 4, 800, 600);
  const int sets[] = {2, 3};
  EXPECT_EQ(libs_resolution_fill_cache(2, sets), 0);
  EXPECT_EQ(record(0), (Record{4, 800, 600}));
  EXPECT_FALSE(has_record(1));
  EXPECT_EQ(log_text(), "");
  EXPECT_FALSE(res::inspect_state().indexing_mode) << "nothing loaded";
}

// The provisioning process provisions from a resolution-set configuration with multiple
// capture modes, the configuration then turns to indexing mode (a firmware update), and the
// process queries: its first load reads every switch afresh, so in indexing mode every channel
// follows source 0's group, as in a process that never provisioned.
TEST_F(Provisioning, FillCacheBeforeTheFirstQueryLeavesNoTrace) {
  write_resolution_conf(set_mode_conf(1, true, {kWide}));
  write_image_sources(2);
  const int sets[] = {0};
  ASSERT_EQ(libs_resolution_fill_cache(1, sets), 1) << log_text();

  write_resolution_conf(kIndexingConf);
  write_maxresolution_conf(kMaxConf);
  // Source 1's group stays unprovisioned: its list is the default size's, and a query that
  // reads its group logs.
  set_source_record(0, 0, 1280, 720);
  auto first_queries = [this] {
    libs_resolution_init();
    restest::clear_log();
    const std::string answer = restest::names(get_resolution_list_all(2));
    return answer + " [" + log_text() + "]";
  };
  const std::string after_provisioning = first_queries();
  EXPECT_FALSE(res::inspect_state().multi_capture_modes);
  libs_resolution_free();
  EXPECT_EQ(after_provisioning, first_queries());
  EXPECT_EQ(after_provisioning, "1920x1080,1280x720,640x480 []");
}

struct UnreadableCase {
  const char *label;
  const char *conf;  // nullptr: no resolution.conf
  const char *error;
  friend std::ostream &operator<<(std::ostream &os, const UnreadableCase &c) {
    return os << c.label;
  }
};

class FillCacheUnreadableConf : public Provisioning,
                                public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(FillCacheUnreadableConf, WritesEveryGroupAnyway) {
  const UnreadableCase &c = GetParam();
  // A readable indexing configuration seen before writes nothing; with the error now reported
  // the groups are written.
  write_resolution_conf(kIndexingConf);
  const int sets[] = {2, 5};
  // This call is needed to leave indexing mode set in the process. Without it the later call could
  // not show that a stale value is disregarded once the file cannot be read.
  ASSERT_EQ(libs_resolution_fill_cache(2, sets), 0);
  if (c.conf) {
    write_resolution_conf(c.conf);
  } else {
    ASSERT_EQ(std::remove((root() + "/usr/share/resolutions/resolution.conf").c_str()), 0);
  }
  restest::clear_log();
  // The same arguments returned 0 a moment ago. Now the failed read is logged and both groups are
  // written, with the usual success line after it.
  EXPECT_EQ(libs_resolution_fill_cache(2, sets), 1);
  EXPECT_EQ(record(0), (Record{2, 0, 0}));
  EXPECT_EQ(record(1), (Record{5, 0, 0}));
  EXPECT_TRUE(logged_starting(LOG_ERR, c.error)) << log_text();
  EXPECT_TRUE(logged(LOG_INFO, "Added capture mode for 2 sources")) << log_text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillCacheUnreadableConf,
    ::testing::Values(
        UnreadableCase{"Missing", nullptr,
                       "Failed to load /usr/share/resolutions/resolution.conf: "},
        UnreadableCase{"NoIndexingMode", "[ResolutionSet]\nNumberOfResolutionSets=1\n",
                       "Failed to read IndexingMode: "}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Provisioning, NoSourcesWriteNothingAndSucceed) {
  write_resolution_conf(set_mode_conf(1, false, {kWide}));
  write_maxresolution_conf(kMaxConf);
  // With no sources the array is not needed, so a null pointer is accepted here. A negative count
  // is treated the same way and appears unchanged in the log line, as -2 shows.
  EXPECT_EQ(libs_resolution_fill_cache(0, nullptr), 1);
  EXPECT_TRUE(logged(LOG_INFO, "Added capture mode for 0 sources")) << log_text();
  EXPECT_EQ(libs_resolution_fill_max_resolution_cache(-2, nullptr), 1);
  EXPECT_TRUE(logged(LOG_INFO, "Added capture mode for -2 sources")) << log_text();
  EXPECT_FALSE(has_record(0));
}

TEST_F(Provisioning, SetsMissingForSourcesAreRefused) {
  write_resolution_conf(set_mode_conf(1, false, {kWide}));
  // A null array with a positive count returns 1 as well, although no group is written. Callers
  // can tell this from a real success only by the error line and the absence of the success line.
  EXPECT_EQ(libs_resolution_fill_cache(2, nullptr), 1);
  EXPECT_TRUE(logged(LOG_ERR, "No resolution sets given for 2 sources")) << log_text();
  EXPECT_FALSE(logged(LOG_INFO, "Added capture mode for 2 sources")) << log_text();
  EXPECT_FALSE(has_record(0));
}

// A process that queried, then provisions after resolution.conf changed on disk (a firmware
// update under a running provisioning process): its queries answer from what it loaded.
struct ChangedConfCase {
  const char *label;
  std::string conf;  // resolution.conf when provisioning
  int filled;        // what libs_resolution_fill_cache() returns
  friend std::ostream &operator<<(std::ostream &os, const ChangedConfCase &c) {
    return os << c.label;
  }
};

class ProvisioningAfterInit : public Provisioning,
                              public ::testing::WithParamInterface<ChangedConfCase> {};

// The three groups share no size, and the two capture modes within each differ too. A single name
// in an answer therefore identifies both the set and the capture mode it came from.
const SetGroup kFirst = {"First", "1920x1080;640x480", "1920x1080;640x480", ";"};
const SetGroup kSecond = {"Second", "1280x720;800x600", "1280x720;800x600", ";"};
const SetGroup kThird = {"Third", "1024x768;320x240", "1024x768;320x240", ";"};

TEST_P(ProvisioningAfterInit, QueriesAnswerAsBefore) {
  write_resolution_conf(set_mode_conf(3, true, {kFirst, kSecond, kThird}));
  write_image_sources(2);
  // Allowed sets are numbered from 1 while active sets are numbered from 0, so "2,3" allows the
  // active sets 1 and 2 used below.
  set_allowed_sets("2,3");  // set slot 0 stays empty
  set_active_set(0, 1);
  set_active_set(1, 2);
  auto answers = [] {
    return restest::names(get_resolution_list(1)) + " / " + restest::names(get_resolution_list(2));
  };
  const std::string before = answers();
  // Channel 1 has set 1 and capture mode 0, which gives 1280x720. Channel 2 has set 2 and capture
  // mode 1, which gives 320x240; with capture mode 0 it would be 1024x768. These first queries
  // also load the configuration that must stay in force.
  ASSERT_EQ(before, "1280x720 / 320x240");

  write_resolution_conf(GetParam().conf);
  // These are the sets that are active already, so writing them cannot change an answer. Any
  // difference afterwards would have to come from the changed resolution.conf.
  const int sets[] = {1, 2};
  EXPECT_EQ(libs_resolution_fill_cache(2, sets), GetParam().filled) << log_text();
  EXPECT_EQ(answers(), before);
  // In the first case the file on disk now says indexing mode, and provisioning follows it by
  // returning 0, but queries keep the mode that was loaded.
  EXPECT_EQ(libs_resolution_is_indexing_mode_resolution(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProvisioningAfterInit,
    ::testing::Values(
        ChangedConfCase{"NowIndexingMode", kIndexingConf, 0},
        ChangedConfCase{"NowOneCaptureMode", set_mode_conf(3, false, {kFirst, kSecond, kThird}),
                        1}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Provisioning, FillMaxWritesSizesWithActiveSetZero) {
  write_maxresolution_conf(kMaxConf);
  // The old active set 3 must be replaced by 0 along with the sizes, as the first record below
  // shows.
  set_source_record(0, 3, 1, 1);
  const resolution_size sizes[] = {{1920, 1080}, {1280, 720}};
  EXPECT_EQ(libs_resolution_fill_max_resolution_cache(2, sizes), 1);
  EXPECT_EQ(record(0), (Record{0, 1920, 1080}));
  EXPECT_EQ(record(1), (Record{0, 1280, 720}));
  const std::vector<restest::LogLine> lines = restest::log_lines();
  ASSERT_EQ(lines.size(), 1u) << log_text();
  EXPECT_EQ(lines[0].priority, LOG_INFO);
  EXPECT_EQ(lines[0].text, "Added capture mode for 2 sources");
}

TEST_F(Provisioning, FillMaxWritesUnconfiguredSizesButFails) {
  write_maxresolution_conf(kMaxConf);
  // 1080x1920 is included because only 1920x1080 is configured: a size with width and height
  // swapped is a different size.
  const resolution_size sizes[] = {{1000, 1000}, {1920, 1080}, {1080, 1920}};
  // All three sizes are written even though two are unconfigured. The return value 0 and one
  // critical line for each unconfigured size report it, and the success line is left out.
  EXPECT_EQ(libs_resolution_fill_max_resolution_cache(3, sizes), 0);
  EXPECT_EQ(record(0), (Record{0, 1000, 1000}));
  EXPECT_EQ(record(1), (Record{0, 1920, 1080}));
  EXPECT_EQ(record(2), (Record{0, 1080, 1920}));
  EXPECT_TRUE(logged(LOG_CRIT, "1000x1000 is missing in /usr/share/resolutions/maxresolution.conf"))
      << log_text();
  EXPECT_TRUE(logged(LOG_CRIT, "1080x1920 is missing in /usr/share/resolutions/maxresolution.conf"))
      << log_text();
  EXPECT_EQ(log_count("1920x1080 is missing in /usr/share/resolutions/maxresolution.conf"), 0);
  EXPECT_EQ(log_count("Added capture mode for 3 sources"), 0) << log_text();
}

TEST_F(Provisioning, FillMaxWithoutMaxresolutionConfFailsEverySource) {
  const resolution_size sizes[] = {{1920, 1080}, {1280, 720}};
  // Without the file no size counts as configured, so each source is reported critically after the
  // load error. The sizes are written all the same.
  EXPECT_EQ(libs_resolution_fill_max_resolution_cache(2, sizes), 0);
  EXPECT_EQ(record(0), (Record{0, 1920, 1080}));
  EXPECT_EQ(record(1), (Record{0, 1280, 720}));
  EXPECT_TRUE(logged_starting(LOG_ERR, "Failed to load /usr/share/resolutions/maxresolution.conf: "))
      << log_text();
  EXPECT_TRUE(logged(LOG_CRIT, "1920x1080 is missing in /usr/share/resolutions/maxresolution.conf"));
  EXPECT_TRUE(logged(LOG_CRIT, "1280x720 is missing in /usr/share/resolutions/maxresolution.conf"));
}

// Processes -----------------------------------------------------------------------------

// A forked child that runs `body` and sends back what it returns through a pipe.
class Child {
 public:
  // The pipe must exist before the fork so that both processes hold it. When the pipe cannot be
  // made, pid_ stays -1 and result() answers "(child failed)"; a failed fork ends the same way.
  explicit Child(const std::function<std::string()> &body) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(out[0]);
      std::string text = body();
      ssize_t ignored = write(out[1], text.data(), text.size());
      (void)ignored;
      // Leaves without returning into the test runner and without running exit handlers or
      // flushing buffers copied from the parent, which would repeat the parent's work or output.
      _exit(0);
    }
    // The parent has to drop its copy of the write end. Otherwise the reading in result() would
    // never see the end of the data, even after the child is gone.
    close(out[1]);
    fd_ = out[0];
  }
  // A copy would share fd_, and both destructors would close it.
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  ~Child() {
    if (fd_ >= 0) close(fd_);
  }

  // Waits for the child; its output, or "(child failed)" when it did not exit with 0.
  std::string result() {
    // Reads up to the end of the data before waiting. The other way round, a child with more
    // output than the pipe holds would block in write and never exit.
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    int status = 0;
    // The pid is tested first because waitpid() with -1 would wait for some other child. The
    // status is looked at only after waitpid() has filled it.
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      return "(child failed)";
    return text;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

std::string max_of(int channel) {
  // Starting from zero makes a query that fills nothing show up as "0x0" instead of leftover
  // memory.
  uint32_t w = 0, h = 0;
  get_max_resolution(&w, &h, channel);
  return std::to_string(w) + "x" + std::to_string(h);
}

// Waits until the parent writes one byte to fd.
void wait_for(int fd) {
  char byte;
  // An interrupted read returns -1 and is tried again. End of file returns 0 and also ends the
  // wait, so a writer that has gone away does not block the reader.
  while (read(fd, &byte, 1) < 0) {
  }
}

TEST_F(Provisioning, ClientProcessesFollowTheProvisioner) {
  write_resolution_conf(set_mode_conf(2, true, {kWide, kNarrow}));
  write_image_sources(2);

  // The parent makes no query before it forks, so each child starts with a library that is not
  // initialized and has to learn everything from the files and the status cache.
  Child early([] { return std::to_string(libs_resolution_is_ready()); });
  EXPECT_EQ(early.result(), "0");

  Child provisioner([] {
    libs_resolution_fill_allowed_resolution_sets_cache();
    const int sets[] = {0, 1};
    return std::to_string(libs_resolution_fill_cache(2, sets));
  });
  ASSERT_EQ(provisioner.result(), "1");

  // A separate process sees what the provisioner wrote: channel 2 has set 1, whose largest size is
  // 1280x720. The full list also holds "VGA", which follows 640x480.
  Child reader([] {
    return std::to_string(libs_resolution_is_ready()) + " " + max_of(1) + " " + max_of(2) +
           " " + restest::names(get_resolution_list_all(2));
  });
  EXPECT_EQ(reader.result(), "1 1920x1080 1280x720 1280x720,640x480,VGA");

  // One client queries, the provisioner changes both active sets, the client queries again.
  int go[2], asked[2];
  // The byte in asked tells the parent that the client has made its first queries, and the byte in
  // go tells the client that the sets have changed.
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(asked), 0);
  Child client([&] {
    // These queries must come before the change: the point is that a process which has already
    // loaded its values notices new active sets.
    std::string before = max_of(1) + " " + max_of(2);
    char byte = 1;
    ssize_t ignored = ::write(asked[1], &byte, 1);
    (void)ignored;
    wait_for(go[0]);
    return before + " / " + max_of(1) + " " + max_of(2);
  });
  // With the parent's write end closed, a client that dies early ends the wait below instead of
  // leaving the parent blocked.
  close(asked[1]);
  wait_for(asked[0]);
  Child changer([] {
    const int sets[] = {1, 0};
    return std::to_string(libs_resolution_fill_cache(2, sets));
  });
  // result() returns only after the changer has exited, so both groups are completely written
  // before the client is told to go on.
  EXPECT_EQ(changer.result(), "1");
  char byte = 1;
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  EXPECT_EQ(client.result(), "1920x1080 1280x720 / 1280x720 1920x1080");
  for (int fd : {go[0], go[1], asked[0]}) close(fd);
}

TEST_F(Provisioning, IndexingClientReadsTheProvisionedMaxima) {
  write_resolution_conf(kIndexingConf);
  write_maxresolution_conf(kMaxConf);
  write_image_sources(2);

  Child provisioner([] {
    const resolution_size sizes[] = {{1280, 720}, {1920, 1080}};
    const int sets[] = {0, 0};
    return std::to_string(libs_resolution_fill_cache(2, sets)) +
           std::to_string(libs_resolution_fill_max_resolution_cache(2, sizes));
  });
  // The two return values are joined as text. In indexing mode the sets are not written, which
  // gives 0, while the maximum sizes are, which gives 1.
  ASSERT_EQ(provisioner.result(), "01");

  Child client([] {
    return std::to_string(libs_resolution_is_indexing_mode_resolution()) + " " +
           restest::names(get_resolution_list_all(1)) + " " +
           restest::names(get_resolution_list_all(2));
  });
  // The leading 1 is indexing mode. Each channel's provisioned maximum then picks its key in
  // maxresolution.conf: 1280x720 gives two names and 1920x1080 gives three.
  EXPECT_EQ(client.result(), "1 1280x720,640x480 1920x1080,1280x720,640x480");
}

}  // namespace
