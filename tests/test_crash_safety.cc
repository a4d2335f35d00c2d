// SPDX-License-Identifier: MIT
// A provisioning process killed at random moments: a writer child provisions the status
// cache again and again and acknowledges every call that returned through a pipe; the test
// kills it with SIGKILL at a random point, a hundred times over. After each kill the store
// must still be readable, each source group must hold the three values of one provisioning
// call (never a mix), and no acknowledged write may be lost: what is stored is the last
// acknowledged value or the one that was in flight after it.
#include <resolution.h>
#include <statuscache.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/log.h"
#include "fixtures/library_fixture.h"
#include "fixtures/time_limits.h"

namespace {

using restest::LibraryTest;
using restest::set_mode_conf;

constexpr int kKills = 100;
constexpr int kSources = 2;
constexpr unsigned kWriterSeconds = time_limits::scaled(60);
constexpr const char *kHardware = "CRASH-HW";

// The maximum sizes the writer cycles through; each is a key of maxresolution.conf.
const resolution_size kSizes[] = {
    {1920, 1080}, {2592, 1944}, {3840, 2160}, {1280, 720}, {640, 480}};
constexpr int kSizeCount = sizeof kSizes / sizeof kSizes[0];

// Write number k of the writer's endless sequence is one of three provisioning calls.
enum Kind { kFillCache, kFillMax, kFillAllowed };
Kind kind_of(long k) { return static_cast<Kind>(k % 3); }

struct Triple {
  int active, width, height;
  bool operator==(const Triple &o) const {
    return active == o.active && width == o.width && height == o.height;
  }
};
std::string text(const Triple &t) {
  return "{" + std::to_string(t.active) + ", " + std::to_string(t.width) + "x" +
         std::to_string(t.height) + "}";
}

// What write k stores in the group of a source (only for the two per-source kinds).
Triple triple_of(long k, int source) {
  const long round = k / 3 + source;
  if (kind_of(k) == kFillCache) return {static_cast<int>(round % 9), 0, 0};
  const resolution_size &s = kSizes[round % kSizeCount];
  return {0, static_cast<int>(s.width), static_cast<int>(s.height)};
}

// The allowed sets that write k puts into sets.conf and from there into the cache; set 1 is
// always among them so that the device stays loadable.
std::string allowed_of(long k) { return "1," + std::to_string(2 + (k / 3) % 8); }

void quiet(int, const char *) {}

// One provisioning call of the writer; false when the library reported a failure.
bool provision(long k, const std::string &sets_conf_path) {
  switch (kind_of(k)) {
    case kFillCache: {
      int sets[kSources];
      for (int s = 0; s < kSources; ++s) sets[s] = triple_of(k, s).active;
      return libs_resolution_fill_cache(kSources, sets) == 1;
    }
    case kFillMax: {
      resolution_size sizes[kSources];
      for (int s = 0; s < kSources; ++s) {
        const Triple t = triple_of(k, s);
        sizes[s] = {static_cast<uint32_t>(t.width), static_cast<uint32_t>(t.height)};
      }
      return libs_resolution_fill_max_resolution_cache(kSources, sizes) == 1;
    }
    case kFillAllowed: {
      std::ofstream out(sets_conf_path, std::ios::trunc);
      out << "OTHER-HW=4\n" << kHardware << "=" << allowed_of(k) << "\n";
      out.close();
      if (!out) return false;
      libs_resolution_fill_allowed_resolution_sets_cache();
      return true;
    }
  }
  return false;
}

// The writer child: provisions from write `start` on and acknowledges each completed call.
[[noreturn]] void writer(long start, int ack_fd, const std::string &sets_conf_path) {
  res::set_log_sink(quiet);
  alarm(kWriterSeconds);
  for (long k = start;; ++k) {
    if (!provision(k, sets_conf_path)) _exit(3);
    if (write(ack_fd, &k, sizeof k) != static_cast<ssize_t>(sizeof k)) _exit(4);
  }
}

bool read_group(int source, Triple *t) {
  const std::string group = "RESOLUTIONS_IS" + std::to_string(source);
  int32_t values[3] = {-1, -1, -1};
  scache_param a = {"ACTIVE_SET", 4, &values[0], 0};
  scache_param w = {"MAX_WIDTH", 4, &values[1], 1};
  scache_param h = {"MAX_HEIGHT", 4, &values[2], 1};
  scache_param *params[] = {&a, &w, &h, nullptr};
  if (sc_get_group(group.c_str(), params, 0) != 3) return false;
  *t = {values[0], values[1], values[2]};
  return true;
}

bool read_allowed(std::string *value) {
  char text[64] = {};
  scache_param p = {"RESOLUTIONSET", sizeof text, text, 0};
  scache_param *params[] = {&p, nullptr};
  if (sc_get_group("RESOLUTIONS_ALLOWED_SETS", params, 0) != 1) return false;
  *value = text;
  return true;
}

// The newest write of `kind` up to and including k, or -1.
long last_of_kind(long k, bool per_source) {
  for (long i = k; i >= 0; --i)
    if ((kind_of(i) != kFillAllowed) == per_source) return i;
  return -1;
}

class CrashSafety : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    write_resolution_conf(
        set_mode_conf(1, true, {{"Only", "1920x1080", "1920x1080,1280x720", ""}}));
    write_image_sources(kSources);
    std::string max = "[MaxResolution]\n";
    for (const resolution_size &s : kSizes)
      max += std::to_string(s.width) + "x" + std::to_string(s.height) + "=1920x1080\n";
    write_maxresolution_conf(max);
    write_bootblock(std::string("HWID=") + kHardware + "\n");
    sets_conf_path_ = root() + "/usr/share/resolutions/sets.conf";
  }

  // Checks the store against the last acknowledged write `acked` (-1: none yet); the write
  // after it may have been in flight when the writer died. True when some record holds the
  // in-flight value.
  bool expect_consistent(long acked) const {
    bool saw_in_flight = false;
    const long in_flight = acked + 1;
    for (int s = 0; s < kSources; ++s) {
      std::vector<Triple> allowed;
      const long last = last_of_kind(acked, true);
      if (last >= 0) allowed.push_back(triple_of(last, s));
      if (kind_of(in_flight) != kFillAllowed) allowed.push_back(triple_of(in_flight, s));
      Triple got = {};
      if (!read_group(s, &got)) {
        EXPECT_LT(last, 0) << "source " << s << ": group unreadable after acknowledged write "
                           << last;
        continue;
      }
      bool found = false;
      std::string expected;
      for (const Triple &t : allowed) {
        found = found || t == got;
        expected += text(t) + " ";
      }
      saw_in_flight = saw_in_flight || (got == allowed.back() && !(got == allowed.front()));
      EXPECT_TRUE(found) << "source " << s << " holds " << text(got) << ", expected one of "
                         << expected << "(acknowledged " << acked << ")";
    }
    const long last = last_of_kind(acked, false);
    std::string value;
    if (!read_allowed(&value)) {
      EXPECT_LT(last, 0) << "allowed sets unreadable after acknowledged write " << last;
      return saw_in_flight;
    }
    const bool fits = (last >= 0 && value == allowed_of(last)) ||
                      (kind_of(in_flight) == kFillAllowed && value == allowed_of(in_flight));
    EXPECT_TRUE(fits) << "allowed sets \"" << value << "\" after acknowledged write " << acked;
    return saw_in_flight || (kind_of(in_flight) == kFillAllowed && value == allowed_of(in_flight) &&
                             (last < 0 || value != allowed_of(last)));
  }

  std::string sets_conf_path_;
};

TEST_F(CrashSafety, KilledWriterNeverTearsAGroupNorLosesAnAcknowledgedWrite) {
  std::mt19937 random(20240611u);
  std::uniform_int_distribution<int> acks_before_kill(0, 8);
  std::uniform_int_distribution<int> delay_us(0, 1500);
  long acked = -1;
  int killed_mid_run = 0;
  int in_flight_kept = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round + 1));
    int ack[2];
    ASSERT_EQ(pipe(ack), 0) << std::strerror(errno);
    const long start = acked + 1;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
      close(ack[0]);
      writer(start, ack[1], sets_conf_path_);
    }
    close(ack[1]);

    // Acknowledgements arrive whole (a pipe write this small is atomic) and in order.
    auto take_ack = [&]() {
      long k = 0;
      ssize_t got;
      do {
        got = read(ack[0], &k, sizeof k);
      } while (got < 0 && errno == EINTR);
      if (got != static_cast<ssize_t>(sizeof k)) return false;
      EXPECT_EQ(k, acked + 1) << "acknowledgements out of order";
      acked = k;
      return true;
    };
    const int wanted = acks_before_kill(random);
    bool alive = true;
    for (int i = 0; i < wanted && alive; ++i) alive = take_ack();
    usleep(static_cast<useconds_t>(delay_us(random)));
    kill(pid, SIGKILL);
    while (take_ack()) {
    }
    close(ack[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended on its own: "
        << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                              : "signal " + std::to_string(WTERMSIG(status)));
    killed_mid_run += acked >= start;
    in_flight_kept += expect_consistent(acked);
    if (HasFailure()) return;
  }
  EXPECT_GT(killed_mid_run, kKills / 2)
      << "most writers must have completed writes before the kill";
  RecordProperty("in_flight_writes_kept", in_flight_kept);

  // The store the killed writers left behind serves a fresh client.
  EXPECT_EQ(libs_resolution_is_ready(), 1);
  uint32_t w = 0, h = 0;
  get_max_resolution(&w, &h, 2);
  EXPECT_EQ(w, 1920u);
  EXPECT_EQ(h, 1080u);
}

}  // namespace
