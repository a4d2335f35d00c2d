// SPDX-License-Identifier: MIT
// A writer's wait for the writers' lock is counted on a clock that setting the wall clock
// does not move: a board without a clock of its own sets the time at boot, by as much as it
// likes, while its processes write.
//
// The program stands between the stand-in and the C library's clock_gettime(): while a case
// asks for it, CLOCK_REALTIME reads a minute behind or ahead of the truth, as it would for
// every caller just after the wall clock was set; the kernel's own timers keep the truth.

#include "fixtures/time_limits.h"
#include "platform_test_util.h"
#include "test_statuscache_hooks.h"

#include <atomic>
#include <thread>

#include <dlfcn.h>
#include <time.h>

namespace platformtest {
namespace {

std::atomic<long> g_wall_clock_skew{0};  // seconds added to CLOCK_REALTIME

}  // namespace
}  // namespace platformtest

extern "C" int clock_gettime(clockid_t clock, struct timespec *t) {
  static auto *real =
      reinterpret_cast<int (*)(clockid_t, struct timespec *)>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int result = real(clock, t);
  if (result == 0 && clock == CLOCK_REALTIME) t->tv_sec += platformtest::g_wall_clock_skew.load();
  return result;
}

namespace platformtest {
namespace {

class WallClockTest : public StoreTest {};

// One thread of the process is inside a write (about to publish it) while another writes.
// Behind a writer that goes on, the other's write lands; behind one that stays, it fails
// with EBUSY after the bound, well before the first gives up. With the wall clock a minute
// behind or ahead, either way.
TEST_F(WallClockTest, AQueuedWriterWaitsTheBoundWhereverTheWallClockStands) {
  const struct {
    const char *label;
    long skew;
  } clocks[] = {{"a minute behind", -60}, {"a minute ahead", 60}};
  const struct {
    const char *label;
    double hold_seconds;  // how long the first writer stays inside its write at most
    bool lands;
  } holders[] = {{"a writer that goes on", 0.3, true},
                 {"a writer that stays", static_cast<double>(time_limits::scaled(20)), false}};
  ASSERT_EQ(0, create_group("G"));
  for (const auto &clock : clocks) {
    for (const auto &holder : holders) {
      SCOPED_TRACE(std::string(clock.label) + ", behind " + holder.label);
      std::atomic<bool> second_done{false};
      std::atomic<bool> inside{false};
      const std::function<void()> stay = [&] {
        inside.store(true);
        for (double waited = 0; waited < holder.hold_seconds && !second_done.load();
             waited += 0.01) {
          usleep(10000);
        }
      };
      g_before_publish.store(&stay);
      std::thread first([] { put_int("G", "FIRST", 1); });
      while (!inside.load()) usleep(1000);
      g_wall_clock_skew.store(clock.skew);
      errno = 0;
      const int written = put_int("G", "SECOND", 1);
      const int error = errno;
      second_done.store(true);
      g_wall_clock_skew.store(0);
      first.join();
      if (holder.lands) {
        EXPECT_EQ(1, written) << std::strerror(error);
      } else {
        EXPECT_EQ(-1, written);
        EXPECT_EQ(EBUSY, error) << std::strerror(error);
      }
    }
  }
}

}  // namespace
}  // namespace platformtest
