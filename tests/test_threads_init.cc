// SPDX-License-Identifier: MIT
// Concurrent first calls and concurrent queries.
#include <resolution.h>
#include <statuscache.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::set_mode_conf;

class Threads : public LibraryTest {};

// Nothing initializes the library beforehand, so the sixteen calls themselves compete to load the
// configuration.
TEST_F(Threads, SixteenFirstCallersLoadOnceAndSeeOneState) {
  write_resolution_conf(set_mode_conf(2, false, {{"A", "1280x720", "1920x1080,1280x720", ""},
                                                {"B", "640x480", "640x480", ""}}));
  // No allowed-sets record: every load logs exactly one line about it.
  constexpr int kThreads = 16;
  // A start gate: each thread takes one off and yields until the count is 0, so no thread makes
  // its call before the last one is running.
  std::atomic<int> waiting{kThreads};
  // Sized before the threads start, so each one writes only its own slot and no lock is needed;
  // the slots are read after the joins.
  std::vector<const resolution_entry *> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      seen[t] = get_resolution_list_all(1);
    });
  }
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(log_count("Could not read resolutionset allowed from status cache."), 1)
      << "the configuration is loaded once";
  for (int t = 0; t < kThreads; ++t) {
    // Addresses are compared, not contents: a second load that built an equal list elsewhere would
    // still fail here.
    EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
  }
  EXPECT_EQ(restest::names(seen[0]), "1920x1080,1280x720");
}

TEST_F(Threads, ConcurrentQueriesWhileAnotherWriterFlipsTheActiveSet) {
  write_resolution_conf(set_mode_conf(2, false, {{"A", "1280x720", "1920x1080,1280x720", ""},
                                                {"B", "640x480", "640x480,320x240", ""}}));
  // Both records exist before the library loads, because a missing allowed-sets record would log a
  // line and the log must be empty at the end.
  set_active_set(0, 0);
  set_allowed_sets("");
  libs_resolution_init();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      int32_t active = i % 2;
      scache_param p = {"ACTIVE_SET", 4, &active, 1};
      scache_param *params[] = {&p, nullptr};
      sc_set_group("RESOLUTIONS_IS0", params, 0);
    }
    stop = true;
  });
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      int rounds = 0;
      // The minimum of 100 rounds keeps a reader useful even when the writer has finished before
      // that reader gets to run.
      while (!stop.load() || rounds < 100) {
        ++rounds;
        uint32_t w = 0, h = 0;
        get_max_resolution(&w, &h, 1);
        resolution_entry def = get_default_resolution(1);
        resolution_entry min = get_minimum_resolution(1);
        // The active set may flip between the three calls, so each answer is checked alone: a
        // maximum of 1920x1080 from A beside a default width of 640 from B is valid.
        bool a = w == 1920 && h == 1080;
        bool b = w == 640 && h == 480;
        bool def_ok = def.width == 1280 || def.width == 640;
        bool min_ok = min.width == 1280 || min.width == 320;
        if (!(a || b) || !def_ok || !min_ok) bad.fetch_add(1);
      }
    });
  }
  writer.join();
  for (auto &r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(log_text(), "");
}

// kRacingThreads threads released at the same moment, each making `calls` calls: thread t's i-th
// answer is call((i + t) % calls), so that the first callers of every answer race each other.
constexpr int kRacingThreads = 8;
template <class Call>
std::vector<std::vector<std::string>> answers_of_threads_at_once(int calls, const Call &call) {
  std::atomic<int> waiting{kRacingThreads};
  std::vector<std::vector<std::string>> seen(kRacingThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kRacingThreads; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int i = 0; i < calls; ++i) seen[t].push_back(call((i + t) % calls));
    });
  }
  for (auto &thread : threads) thread.join();
  return seen;
}

// A list's joined names are made at the first call of each filter combination, whichever
// thread makes it: threads that ask at the same moment all get the one text.
TEST_F(Threads, FirstResolutionStringsMadeOnceWhicheverThreadAsks) {
  write_resolution_conf(
      set_mode_conf(1, false, {{"A", "1280x720", "3840x2160,1920x1080,1280x720", "d1_pal"}}));
  set_active_set(0, 0);
  set_allowed_sets("");
  libs_resolution_init();
  const uint32_t options[] = {0x0, 0x1, 0x4, 0x5, 0x8, 0x9, 0xc, 0xd};
  const auto seen = answers_of_threads_at_once(8, [&](int i) {
    char *text = get_resolutions_string(1, options[i]);
    const std::string answer = text;
    std::free(text);
    return answer;
  });
  const std::string all = "3840x2160,4K,1920x1080,1280x720,720x576,D1";
  for (int t = 0; t < kRacingThreads; ++t) {
    for (int i = 0; i < 8; ++i) {
      const uint32_t o = options[(i + t) % 8];
      SCOPED_TRACE("thread " + std::to_string(t) + ", options " + std::to_string(o));
      char *again = get_resolutions_string(1, o);
      EXPECT_EQ(seen[t][static_cast<size_t>(i)], again);
      std::free(again);
    }
  }
  char *everything = get_resolutions_string(1, 0);
  EXPECT_EQ(std::string(everything), all);
  std::free(everything);
}

// The layers above attach what they make of a list to it, each kind once: threads that ask
// for the resolution strings and the motion-detection size of one list at the same moment
// all get the same answers, whichever kind is attached first; and either kind asked first
// leaves the other its own.
TEST_F(Threads, StringsAndMotionSizeOfOneListMadeAtTheSameMoment) {
  write_resolution_conf(set_mode_conf(
      1, false, {{"A", "1280x720", "3840x2160,1920x1080,1280x720,640x480,640x360", "d1_pal"}}));
  set_active_set(0, 0);
  set_allowed_sets("");
  const uint32_t options[] = {0x0, 0x1, 0x4, 0x5, 0x8, 0x9, 0xc, 0xd};
  const auto call = [&options](int i) {
    char *text = i % 2 ? resolution_motion_detection_resolution()
                       : get_resolutions_string(1, options[(i / 2) % 8]);
    const std::string answer = text;
    std::free(text);
    return answer;
  };
  // Each order alone, on a fresh load: the answers of a load that asks for nothing else.
  std::vector<std::string> answers;
  for (int i = 0; i < 16; ++i) answers.push_back(call(i));
  EXPECT_EQ(answers[1], "80x45");
  libs_resolution_free();
  for (int i = 15; i >= 0; --i) EXPECT_EQ(call(i), answers[static_cast<size_t>(i)]) << i;
  libs_resolution_free();

  libs_resolution_init();
  const auto seen = answers_of_threads_at_once(16, call);
  for (int t = 0; t < kRacingThreads; ++t) {
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(seen[t][static_cast<size_t>(i)], answers[static_cast<size_t>((i + t) % 16)])
          << "thread " << t << ", call " << i;
    }
  }
}

}  // namespace
