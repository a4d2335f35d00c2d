// SPDX-License-Identifier: MIT
// Running out of memory at every allocation of every path: each scenario runs in a child
// process whose Nth allocation fails, for N = 1, 2, ... until a run gets through without
// reaching its Nth allocation. Every run that reaches it must log "memory allocation error"
// as its last line and die by SIGABRT: no other signal, no hang, no carrying on.
#include <glib.h>
#include <resolution.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/alloc.h"
#include "fixtures/library_fixture.h"
#include "fixtures/time_limits.h"

namespace {

using restest::LibraryTest;
using restest::set_mode_conf;
using restest::SetGroup;

// Checks how library calls end when one of their allocations fails, by repeating each call in
// forked children with the fault moved one allocation further each time. A scenario's prepare
// function sets up the device once in the test process, and each child inherits that process state
// through fork(), so memory changed in one run does not reach the next. run_with_fault() reports
// how a child ended and what it wrote to stderr, and the test loop uses that to go on, stop or
// fail. The using-declarations make the fixture's setters public, because the prepare functions
// are free functions that reach them through a reference.
class AllocFaults : public LibraryTest {
 public:
  using LibraryTest::set_active_set;
  using LibraryTest::set_allowed_sets;
  using LibraryTest::set_source_record;
  using LibraryTest::write_bootblock;
  using LibraryTest::write_image_sources;
  using LibraryTest::write_maxresolution_conf;
  using LibraryTest::write_resolution_conf;
  using LibraryTest::write_sets_conf;
};

// Two capture modes on two image sources, three sets of which the hardware allows two; the
// defaults of set 1 sit among its visible entries, those of set 3 are hidden.
void resolution_set_device(AllocFaults &t) {
  // In each list a semicolon separates the two capture modes. Set 1 therefore offers 1920x1080,
  // 1280x720 and 640x360 in the first mode, and 1024x768 and 800x600 in the second. The expected
  // answers in kScenarios are worked out from these strings, so change both together.
  t.write_resolution_conf(
      set_mode_conf(3, true,
                    {{"Wide", "1280x720;800x600", "1920x1080,1280x720,640x360;1024x768,800x600",
                      "960x540;640x480"},
                     {"Unused", "640x480", "640x480;640x480", ";"},
                     {"Tall", "1080x1920;960x1280", "720x1280;480x640", "1080x1920;960x1280"}}));
  t.write_image_sources(2);
  // Allowed sets are numbered from one, active sets from zero: "1,3" allows Wide and Tall, and
  // index 2 below puts Tall on the second source, which the queries call channel 2.
  t.set_allowed_sets("1,3");
  t.set_active_set(0, 0);
  t.set_active_set(1, 2);
}

void indexing_device(AllocFaults &t) {
  t.write_resolution_conf("[ResolutionSet]\nIndexingMode=Resolution\n");
  t.write_maxresolution_conf(
      "[MaxResolution]\n1920x1080=1920x1080,1280x720,640x360\n2592x1944=2592x1944,1280x960\n");
  t.write_image_sources(3);
  t.set_source_record(0, 0, 1920, 1080);
  t.set_source_record(1, 0, 2592, 1944);
  t.set_source_record(2, 0, 4000, 3000);  // not configured: the catalogue's fallback
}

void provisioning_device(AllocFaults &t) {
  resolution_set_device(t);
  t.write_maxresolution_conf("[MaxResolution]\n1920x1080=1920x1080,1280x720\n");
  // The hardware id has to match a key in sets.conf below, where FAULT-HW stands for sets 1 and 3
  // behind an entry for other hardware.
  t.write_bootblock("HWID=FAULT-HW\n");
  t.write_sets_conf("OTHER=4\nFAULT-HW=1,3\n");
}

struct Scenario {
  const char *label;
  void (*prepare)(AllocFaults &);  // in the test process, before any child runs
  bool load_first;                 // the child loads the configuration before the countdown
  bool allocates;                  // the path makes at least one allocation of its own
  // Runs in the child with the countdown armed; false when an answer is wrong.
  std::function<bool()> run;
  // Lets GoogleTest print the label as the parameter's value instead of the raw bytes of the
  // struct.
  friend std::ostream &operator<<(std::ostream &os, const Scenario &s) { return os << s.label; }
};

#ifdef RESOLUTION_ALLOC_FAULTS
// Far above what any scenario allocates: reaching it means the countdown never ran out.
constexpr long kMaxFaults = 4000;
// A child that runs longer than this is taken for hung and ends by SIGALRM.
constexpr unsigned kChildSeconds = time_limits::scaled(30);
// The newline belongs to the match: ends_with() compares this with the tail of stderr, so output
// after the message fails the run.
constexpr const char *kFaultLine = "log<3>: memory allocation error\n";

// The defaults describe an unknown end, neither exited nor signaled. This is what the caller gets
// when fork() fails, and the test rejects it.
struct ChildEnd {
  bool exited = false;
  int code = -1;
  bool signaled = false;
  int signal = 0;
  std::string err;  // everything the child wrote to stderr
};

std::string describe(const ChildEnd &end) {
  std::string text = end.exited     ? "exit " + std::to_string(end.code)
                     : end.signaled ? "signal " + std::to_string(end.signal)
                                    : "unknown end";
  return text + ", stderr:\n" + end.err;
}

// Runs the scenario in a child whose nth allocation from the start of `run` fails.
ChildEnd run_with_fault(const Scenario &s, long n) {
  int err_pipe[2];
  EXPECT_EQ(pipe(err_pipe), 0) << std::strerror(errno);
  const pid_t pid = fork();
  EXPECT_GE(pid, 0) << std::strerror(errno);
  if (pid == 0) {
    dup2(err_pipe[1], STDERR_FILENO);
    close(err_pipe[0]);
    close(err_pipe[1]);
    // SIGALRM ends a stuck child, which closes its end of the pipe and so releases the parent from
    // read(). The loop then fails the run, because the signal is not SIGABRT.
    alarm(kChildSeconds);
    // Loading here, before the countdown is armed, keeps the allocations of initialization out of
    // the count, so n = 1 is the first one made by the scenario's own body.
    if (s.load_first) libs_resolution_init();
    res::fail_allocation_after(n);
    const bool right = s.run();
    res::fail_allocation_after(0);
    // _exit() skips the exit handlers and stdio buffers inherited from the test process. Code 2
    // marks a wrong answer, which the loop treats as a failure because it is neither 0 nor
    // SIGABRT.
    _exit(right ? 0 : 2);
  }
  // The parent must drop its own copy of the write end, or read() would not see end of file after
  // the child is gone.
  close(err_pipe[1]);
  ChildEnd end;
  if (pid < 0) {
    close(err_pipe[0]);
    return end;
  }
  char buffer[4096];
  // Drains stderr before waiting for the child. In the other order, a child that filled the pipe
  // would block in write() while the parent blocked in waitpid(). An interrupted read is retried;
  // end of file or another error ends the loop.
  for (;;) {
    const ssize_t got = read(err_pipe[0], buffer, sizeof buffer);
    if (got > 0) {
      end.err.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end.exited = WIFEXITED(status);
  // The exit code and the signal number have meaning only for their own kind of end, so each is
  // read behind its check.
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.signaled = WIFSIGNALED(status);
  end.signal = end.signaled ? WTERMSIG(status) : 0;
  return end;
}

bool ends_with(const std::string &text, const std::string &tail) {
  // The size check must come first: with an empty stderr the unsigned subtraction would wrap round
  // to a huge position, and compare() would throw.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
#endif

class EveryAllocation : public AllocFaults, public ::testing::WithParamInterface<Scenario> {};

TEST_P(EveryAllocation, FailsWithTheMessageAndSigabrtUntilThePathCompletes) {
#ifndef RESOLUTION_ALLOC_FAULTS
  GTEST_SKIP() << "needs a build with RESOLUTION_ALLOC_FAULTS";
#else
  const Scenario &s = GetParam();
  s.prepare(*this);
  // Stays 0 if the loop runs out of attempts. For a path with three allocations, n = 1, 2 and 3
  // abort, n = 4 gets through, and this becomes 4.
  long completed_at = 0;
  for (long n = 1; n <= kMaxFaults; ++n) {
    const ChildEnd end = run_with_fault(s, n);
    if (end.exited && end.code == 0) {
      // Got through: the countdown was still running, so nothing may have reported a fault.
      EXPECT_EQ(end.err.find("memory allocation error"), std::string::npos)
          << "carried on after a failed allocation " << n << ": " << describe(end);
      completed_at = n;
      break;
    }
    // Also catches wrong answers (exit 2), timeouts and crashes by other signals. ASSERT ends the
    // test at the first bad n instead of repeating the report for later ones.
    ASSERT_TRUE(end.signaled && end.signal == SIGABRT)
        << "allocation " << n << " failed, expected SIGABRT: " << describe(end);
    ASSERT_TRUE(ends_with(end.err, kFaultLine))
        << "allocation " << n << ": the fault message must be the last line: " << describe(end);
  }
  ASSERT_GT(completed_at, 0) << "the path never completed within " << kMaxFaults << " allocations";
  if (s.allocates) {
    // Getting through at n = 1 means the fault was not reached at all. Scenarios with allocates
    // false skip this check; they are not required to be free of allocations.
    EXPECT_GT(completed_at, 1) << "the path allocated nothing";
  }
  // The count is a property of the path: a later countdown never fires either.
  const ChildEnd again = run_with_fault(s, completed_at + 1);
  EXPECT_TRUE(again.exited && again.code == 0) << describe(again);
  // The run that got through is one past the last allocation, hence the minus one.
  RecordProperty("allocations", static_cast<int>(completed_at - 1));
#endif
}

bool same_size(uint32_t w, uint32_t h, uint32_t ew, uint32_t eh) { return w == ew && h == eh; }

const Scenario kScenarios[] = {
    {"InitResolutionSetMode", resolution_set_device, false, true,
     [] {
       libs_resolution_init();
       return libs_resolution_is_initialized() == 1 &&
              std::string(get_resolution_list_all(1)->name) == "1920x1080";
     }},
    {"InitIndexingMode", indexing_device, false, true,
     [] {
       libs_resolution_init();
       return libs_resolution_is_indexing_mode_resolution() == 1 &&
              std::string(get_resolution_list_all(2)->name) == "2592x1944";
     }},
    {"InitThroughFirstQuery", resolution_set_device, false, true,
     [] {
       // No explicit init: the query itself has to load the configuration, so the faults hit
       // initialization from inside it. Option 0 lists hidden names too, here 960x1280.
       char *text = get_resolutions_string(2, 0);
       const bool right = std::string(text) == "960x1280,480x640";
       std::free(text);
       return right;
     }},
    {"Lists", resolution_set_device, true, false,
     [] {
       return std::string(get_resolution_list_all(1)->name) == "1920x1080" &&
              std::string(get_resolution_list(2)->name) == "960x1280" &&
              std::string(get_resolution_list_r(3, 1)->name) == "1080x1920";
     }},
    {"Lookups", resolution_set_device, true, false,
     [] {
       const resolution_entry e = check_resolution("1280X720", 0, 1);
       const resolution_entry *f = check_resolution_type_flags("1280x720", 0x10, 0, 1);
       // An unknown name yields an entry whose name is null, not a null pointer, so g can be
       // dereferenced.
       const resolution_entry *g = check_resolution_flags("nothing", 0, 1);
       return e.width == 1280 && f->height == 720 && g->name == nullptr &&
              libs_resolution_is_resolution_available(1, "960x540") == 0 &&
              libs_resolution_is_resolution_for_all_codecs(1, "1920x1080") == 1;
     }},
    {"ResolutionsString", resolution_set_device, true, true,
     [] {
       // 0x1 comes twice, so the same string is asked for again after other options in one
       // process.
       const uint32_t options[] = {0x0, 0x1, 0x4, 0x8, 0xd, 0x1};
       bool right = true;
       for (uint32_t o : options) {
         char *text = get_resolutions_string(1, o);
         right = right && text != nullptr && std::strlen(text) > 0;
         std::free(text);
       }
       return right;
     }},
    {"MaxMinDefault", resolution_set_device, true, false,
     [] {
       uint32_t w = 0, h = 0;
       bool right = true;
       get_max_resolution(&w, &h, 1);
       right = right && same_size(w, h, 1920, 1080);
       // Channel 2 uses Tall in its second mode, where 960x1280 is hidden, which leaves 480x640 as
       // the largest visible size.
       get_max_resolution_non_hidden(&w, &h, 2);
       right = right && same_size(w, h, 480, 640);
       get_max_resolution_r(&w, &h, 3, 2);
       right = right && same_size(w, h, 960, 1280);
       get_max_resolution_non_hidden_r(&w, &h, 1, 2);
       right = right && same_size(w, h, 1024, 768);
       right = right && get_max_resolution_name(&w, &h, "Tall", 1) == 1 && w == 1080;
       right = right && get_max_resolution_index(&w, &h, 1, 1) == 1 && w == 1920;
       right = right && std::string(libs_resolution_max_resolution(1, 1)) == "1920x1080";
       right = right && get_minimum_resolution(1).width == 640;
       right = right && get_minimum_resolution_non_hidden(2).width == 480;
       right = right && get_default_resolution(1).width == 1280;
       return right;
     }},
    {"DefaultNames", resolution_set_device, true, false,
     [] {
       char *name = libs_resolution_default_resolution_name(1);
       char *configured = get_default_resolution_name_r(3, 2);
       const bool right = name != nullptr && std::string(name) == "1280x720" &&
                          configured != nullptr && std::string(configured) == "960x1280";
       // These names are released with g_free(), whereas the strings from get_resolutions_string()
       // go to free().
       g_free(name);
       g_free(configured);
       return right;
     }},
    {"Aspect", resolution_set_device, true, false,
     [] {
       int num = 0, den = 0;
       get_aspect_numbers(RES_ASPECT_16_9, &num, &den);
       return get_default_aspect_ratio(1) == RES_ASPECT_16_9 &&
              get_minimum_resolution_aspect(1).width == 640 &&
              get_maximum_resolution_aspect(1).width == 1920 &&
              std::string(libs_resolution_get_aspect_ratio(1)) == "16:9" &&
              get_aspect_prio(RES_ASPECT_4_3) == 0 && get_aspect_prio_max() == 18 &&
              std::string(get_aspect_name(RES_ASPECT_16_10)) == "16:10" && num == 16 && den == 9;
     }},
    {"Analytics", resolution_set_device, true, false,
     [] {
       int w = 0, h = 0, w1 = 0, h1 = 0;
       get_analytics_resolution(&w, &h, 129600);
       get_analytics_resolution_channel(&w1, &h1, 129600, 1);
       // 129600 is a pixel count: 480 * 270 = 129600, in the 16:9 shape of channel 1.
       return w == 480 && h == 270 && w1 == w && h1 == h;
     }},
    {"MotionDetection", resolution_set_device, true, true,
     [] {
       char *text = resolution_motion_detection_resolution();
       const bool right = text != nullptr && std::strchr(text, 'x') != nullptr;
       std::free(text);
       return right;
     }},
    {"StringSplit", resolution_set_device, false, true,
     [] {
       int count = 0;
       // Empty pieces count: the input splits into "1920x1080", "", "1280x720" and "", so count is
       // 4 and pieces[4] is the closing null. The caller frees each piece and then the array.
       char **pieces = string_split("1920x1080,,1280x720,", ',', &count);
       const bool right =
           count == 4 && std::string(pieces[2]) == "1280x720" && pieces[4] == nullptr;
       for (int i = 0; i < count; ++i) std::free(pieces[i]);
       std::free(pieces);
       return right;
     }},
    {"Lifecycle", resolution_set_device, true, false,
     [] {
       const bool before = libs_resolution_is_initialized() == 1 &&
                           libs_resolution_is_indexing_mode_resolution() == 0;
       libs_resolution_free();
       return before && libs_resolution_is_initialized() == 0;
     }},
    {"FillCache", provisioning_device, false, false,
     [] {
       // 11 lies beyond the three configured sets, yet the call is expected to return 1.
       const int sets[] = {2, 0, 11};
       return libs_resolution_fill_cache(3, sets) == 1;
     }},
    {"FillMaxResolutionCache", provisioning_device, false, false,
     [] {
       const resolution_size sizes[] = {{1920, 1080}, {1920, 1080}};
       return libs_resolution_fill_max_resolution_cache(2, sizes) == 1;
     }},
    {"FillAllowedSets", provisioning_device, false, false,
     [] {
       // There is no result to compare, so only the way the child ends is judged.
       libs_resolution_fill_allowed_resolution_sets_cache();
       return true;
     }},
};

// Labels become part of the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Paths, EveryAllocation, ::testing::ValuesIn(kScenarios),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
