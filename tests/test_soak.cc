// SPDX-License-Identifier: MIT
// Soak across processes: one provisioning process rewrites every status-cache group again
// and again, flipping each source's active set, while eight client processes of four threads
// each query without pause. No process may crash, every answer must belong to one of the
// sets the device loads (never to the set its hardware does not allow), and no answer may
// mix two sets. RESOLUTION_SOAK_SCALE (default 1) multiplies the number of flips for a long
// run.
#include <resolution.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "fixtures/time_limits.h"
#include "fixtures/library_fixture.h"

namespace {

using restest::LibraryTest;
using restest::names;
using restest::set_mode_conf;

constexpr int kClients = 8;
constexpr int kThreadsPerClient = 4;
constexpr long kFlipsPerScale = 1000;
// A child still running after this is hung (on the build machine; a slow target scales it).
constexpr unsigned kSecondsPerScale = time_limits::scaled(120);
constexpr int kSources = 2;
constexpr const char *kHardware = "SOAK-HW";

// What one capture mode of a set answers. Names are alias-free catalogue rows listed in
// catalogue order, so every text below is what the device must answer, entry for entry.
struct ModeAnswers {
  const char *list;     // names of every entry: get_resolution_list_all, string option 0
  const char *visible;  // string option 1
  const char *max;      // first entry
  const char *min;      // last entry
  const char *def;      // default entry
};

struct SoakSet {
  const char *name, *defaults, *visible, *hidden;
  ModeAnswers modes[2];
};

// Set 4 exists in resolution.conf, but sets.conf does not allow it on this hardware.
const SoakSet kSets[] = {
    {"Day",
     "1280x720;1280x960",
     "1920x1080,1280x720,640x360;2592x1944,1280x960",
     "960x540;2560x1920",
     {{"1920x1080,1280x720,960x540,640x360", "1920x1080,1280x720,640x360", "1920x1080", "640x360",
       "1280x720"},
      {"2592x1944,2560x1920,1280x960", "2592x1944,1280x960", "2592x1944", "1280x960", "1280x960"}}},
    {"Wide",
     "2560x720;1280x480",
     "3840x1080,2560x720,1280x360;1920x720,1280x480",
     ";",
     {{"3840x1080,2560x720,1280x360", "3840x1080,2560x720,1280x360", "3840x1080", "1280x360",
       "2560x720"},
      {"1920x720,1280x480", "1920x720,1280x480", "1920x720", "1280x480", "1280x480"}}},
    {"Tall",
     "720x1280;480x640",
     "1080x1920,720x1280;960x1280,480x640",
     ";",
     {{"1080x1920,720x1280", "1080x1920,720x1280", "1080x1920", "720x1280", "720x1280"},
      {"960x1280,480x640", "960x1280,480x640", "960x1280", "480x640", "480x640"}}},
    {"Square",
     "1920x1920;1280x1280",
     "2880x2880,1920x1920;2560x2560,1280x1280",
     ";",
     {{"2880x2880,1920x1920", "2880x2880,1920x1920", "2880x2880", "1920x1920", "1920x1920"},
      {"2560x2560,1280x1280", "2560x2560,1280x1280", "2560x2560", "1280x1280", "1280x1280"}}},
};
constexpr int kSetCount = sizeof kSets / sizeof kSets[0];
constexpr int kLoadedSets = 3;  // sets.conf allows 1, 2 and 3

// Lives in memory shared by all processes of the run.
struct Report {
  std::atomic<long> queries{0};
  std::atomic<unsigned> sets_seen{0};  // bit per set index
  std::atomic<int> bad{0};
  char first_bad[512] = {};

  void fail(const std::string &what) {
    if (bad.fetch_add(1) == 0) std::snprintf(first_bad, sizeof first_bad, "%s", what.c_str());
  }
};

struct Shared {
  std::atomic<int> clients_gone{0};        // the killed clients are all dead
  std::atomic<long> size_when_gone{0};     // the data file's size then
  std::atomic<long> size_at_end{0};
  std::atomic<int> provisioned{0};
  std::atomic<int> ready{0};  // client threads past their first query
  std::atomic<int> stop{0};
  std::atomic<long> flips{0};
  Report provisioner;
  Report clients[kClients];
};
static_assert(std::atomic<long>::is_always_lock_free, "counters shared across processes");

Shared *g_shared = nullptr;
Report *g_report = nullptr;  // this process's report

// Client processes expect no message but the warning for the set that is not allowed.
void client_log(int priority, const char *message) {
  if (priority == LOG_WARNING && std::strcmp(message, "invalid resolution set") == 0) return;
  g_report->fail(std::string("unexpected log <") + std::to_string(priority) + "> " + message);
}

void provisioner_log(int priority, const char *message) {
  const char *expected[] = {"Added capture mode for 2 sources", "Allowed resolution sets: 1,2,3",
                            "invalid resolution set 9 for source 0"};
  for (const char *e : expected)
    if (std::strcmp(message, e) == 0) return;
  g_report->fail(std::string("unexpected log <") + std::to_string(priority) + "> " + message);
}

long scale() {
  const char *text = std::getenv("RESOLUTION_SOAK_SCALE");
  const long n = text ? std::strtol(text, nullptr, 10) : 1;
  return n > 0 ? n : 1;
}

// The sets the provisioner writes in flip i; every tenth flip names an invalid set for
// source 0, which the library stores as 0.
void sets_of_flip(long i, int sets[kSources]) {
  sets[0] = i % 10 == 9 ? 9 : static_cast<int>(i % kSetCount);
  sets[1] = static_cast<int>((i * 3 + 1) % kSetCount);
}
int stored(int set) { return set >= 0 && set <= 8 ? set : 0; }

// The provisioner's first calls, as at the start of the device; then the clients may start.
void start_provisioning(unsigned seconds) {
  g_report = &g_shared->provisioner;
  res::set_log_sink(provisioner_log);
  alarm(seconds);
  libs_resolution_fill_allowed_resolution_sets_cache();
  int sets[kSources] = {0, 1};
  if (libs_resolution_fill_cache(kSources, sets) != 1) g_report->fail("first fill_cache");
  g_shared->provisioned.store(1);
}

[[noreturn]] void provisioner(long flips, unsigned seconds) {
  start_provisioning(seconds);
  int sets[kSources] = {0, 1};
  while (g_shared->ready.load() < kClients * kThreadsPerClient) usleep(1000);
  for (long i = 0; i < flips; ++i) {
    sets_of_flip(i, sets);
    if (libs_resolution_fill_cache(kSources, sets) != 1) g_report->fail("fill_cache returned 0");
    if (i % 25 == 0) libs_resolution_fill_allowed_resolution_sets_cache();
    g_shared->flips.fetch_add(1);
  }
  g_shared->stop.store(1);
  _exit(0);
}

// Index of the loaded set whose field of capture mode `mode` equals text, else -1; a match
// with the set that is not allowed counts as no match.
template <typename Field>
int set_with(int mode, const std::string &text, Field field) {
  for (int s = 0; s < kLoadedSets; ++s)
    if (text == kSets[s].modes[mode].*field) return s;
  return -1;
}

std::string size_of(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// One round of queries on a channel; every answer is checked on its own.
void query_round(int channel) {
  Report &r = *g_report;
  const int mode = channel - 1;
  auto check = [&](const char *what, int set, const std::string &answer) {
    if (set < 0)
      r.fail(std::string(what) + " of channel " + std::to_string(channel) + ": \"" + answer +
             "\" belongs to no loaded set");
    else
      r.sets_seen.fetch_or(1u << set);
  };

  // A list is one set's list, entry for entry, and its head is that set's maximum.
  const resolution_entry *list = get_resolution_list_all(channel);
  const std::string list_names = names(list);
  const int from = set_with(mode, list_names, &ModeAnswers::list);
  check("list", from, list_names);
  if (from >= 0 && size_of(list[0].width, list[0].height) != kSets[from].modes[mode].max)
    r.fail("list head of channel " + std::to_string(channel) + " is not its set's maximum");

  uint32_t w = 0, h = 0;
  get_max_resolution(&w, &h, channel);
  check("max", set_with(mode, size_of(w, h), &ModeAnswers::max), size_of(w, h));
  get_max_resolution_non_hidden(&w, &h, channel);
  check("visible max", set_with(mode, size_of(w, h), &ModeAnswers::max), size_of(w, h));
  const char *max_name = libs_resolution_max_resolution(0, channel);
  check("max name", max_name ? set_with(mode, max_name, &ModeAnswers::max) : -1,
        max_name ? max_name : "(null)");

  // An entry comes whole from one set: its name and its size agree.
  const resolution_entry def = get_default_resolution(channel);
  const std::string def_name = def.name ? def.name : "(null)";
  check("default", set_with(mode, def_name, &ModeAnswers::def), def_name);
  if (def_name != size_of(def.width, def.height))
    r.fail("default entry " + def_name + " has the size " + size_of(def.width, def.height));
  const resolution_entry min = get_minimum_resolution(channel);
  check("minimum", min.name ? set_with(mode, min.name, &ModeAnswers::min) : -1,
        min.name ? min.name : "(null)");

  char *all = get_resolutions_string(channel, 0);
  check("string", set_with(mode, all, &ModeAnswers::list), all);
  std::free(all);
  char *visible = get_resolutions_string(channel, 1);
  check("visible string", set_with(mode, visible, &ModeAnswers::visible), visible);
  std::free(visible);

  // Found only while Wide is active; then whole.
  const char *wide_default = kSets[1].modes[mode].def;
  const resolution_entry found = check_resolution(wide_default, 0, channel);
  if (found.name != nullptr && (std::strcmp(found.name, wide_default) != 0 ||
                                size_of(found.width, found.height) != wide_default))
    r.fail(std::string("check_resolution found ") + found.name);

  // A named set does not follow the active set.
  if (names(get_resolution_list_r(2, channel)) != kSets[1].modes[mode].list)
    r.fail("get_resolution_list_r(2) changed with the active set");
  if (libs_resolution_is_ready() != 1) r.fail("not ready after provisioning");
  r.queries.fetch_add(13);
}

void client_thread() {
  query_round(1);
  g_shared->ready.fetch_add(1);
  for (int round = 0; !g_shared->stop.load() || round < 10; ++round) query_round(1 + round % 2);
}

[[noreturn]] void client(int index, unsigned seconds) {
  g_report = &g_shared->clients[index];
  res::set_log_sink(client_log);
  alarm(seconds);
  while (g_shared->provisioned.load() == 0) usleep(1000);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreadsPerClient; ++t) threads.emplace_back(client_thread);
  for (std::thread &t : threads) t.join();
  _exit(0);
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// The bytes of all files of the status cache's folder in the fixture, or -1.
long store_size(const std::string &root) {
  std::error_code ec;
  long total = 0;
  for (const auto &entry : std::filesystem::directory_iterator(root + "/statuscache", ec)) {
    std::error_code size_ec;
    const auto size = entry.file_size(size_ec);
    if (!size_ec) total += static_cast<long>(size);
  }
  return ec ? -1 : total;
}

// Provisioning calls while clients die in the middle of queries; once they are all gone,
// the calls go on, and the status cache's folder must no longer grow.
[[noreturn]] void long_lived_provisioner(long calls, unsigned seconds, const std::string &root) {
  start_provisioning(seconds);
  int sets[kSources] = {0, 1};
  // Until the clients are gone the calls do not count, so that most of them run after
  // what the dead clients left.
  bool was_gone = false;
  for (long done = 0; done < calls;) {
    const bool gone = g_shared->clients_gone.load() != 0;
    if (gone && !was_gone) g_shared->size_when_gone.store(store_size(root));
    was_gone = gone;
    sets_of_flip(done, sets);
    if (libs_resolution_fill_cache(kSources, sets) != 1) g_report->fail("fill_cache returned 0");
    if (gone) {
      ++done;
      g_shared->flips.fetch_add(1);
    }
  }
  g_shared->size_at_end.store(store_size(root));
  _exit(0);
}

// A client that queries from several threads until it is killed, or (exits) one that
// ends with exit() while its threads are inside queries.
[[noreturn]] void doomed_client(int index, bool exits) {
  g_report = &g_shared->clients[index];
  res::set_log_sink(client_log);
  while (g_shared->provisioned.load() == 0) usleep(1000);
  for (int t = 0; t < kThreadsPerClient; ++t) {
    std::thread([] {
      for (int round = 0;; ++round) query_round(1 + round % 2);
    }).detach();
  }
  if (exits) {
    usleep(20000);
    std::exit(0);
  }
  for (;;) pause();
}

class Soak : public LibraryTest {
 protected:
  // The last flip is what the cache holds.
  void expect_cache_holds_flip(long flip) {
    int sets[kSources];
    sets_of_flip(flip, sets);
    for (int s = 0; s < kSources; ++s) {
      int active = -1, width = -1, height = -1;
      ASSERT_TRUE(read_source_record(s, &active, &width, &height));
      EXPECT_EQ(active, stored(sets[s])) << "source " << s;
    }
  }

  void SetUp() override {
    LibraryTest::SetUp();
    std::vector<restest::SetGroup> groups;
    for (const SoakSet &s : kSets) groups.push_back({s.name, s.defaults, s.visible, s.hidden});
    write_resolution_conf(set_mode_conf(kSetCount, true, groups));
    write_image_sources(kSources);
    write_bootblock(std::string("HWID=") + kHardware + "\n");
    write_sets_conf(std::string("OTHER-HW=4\n") + kHardware + "=1,2,3\n");
    void *memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED) << std::strerror(errno);
    g_shared = new (memory) Shared();
  }
  void TearDown() override {
    if (g_shared != nullptr) {
      g_shared->~Shared();
      munmap(g_shared, sizeof(Shared));
      g_shared = nullptr;
    }
    LibraryTest::TearDown();
  }
};

TEST_F(Soak, ClientsSeeOnlyWholeLoadedSetsWhileTheProvisionerFlipsThem) {
  const long flips = kFlipsPerScale * scale();
  const unsigned seconds = static_cast<unsigned>(kSecondsPerScale * scale());
  std::vector<pid_t> children;
  const pid_t writer = fork();
  ASSERT_GE(writer, 0) << std::strerror(errno);
  if (writer == 0) provisioner(flips, seconds);
  children.push_back(writer);
  for (int c = 0; c < kClients; ++c) {
    const pid_t pid = fork();
    if (pid == 0) client(c, seconds);
    EXPECT_GE(pid, 0) << std::strerror(errno);
    if (pid > 0) children.push_back(pid);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    while (waitpid(children[i], &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (i == 0 ? "provisioner" : "client " + std::to_string(i - 1)) << ": "
        << status_text(status);
  }

  EXPECT_EQ(g_shared->flips.load(), flips);
  EXPECT_EQ(g_shared->provisioner.bad.load(), 0) << g_shared->provisioner.first_bad;
  unsigned seen = 0;
  for (int c = 0; c < kClients; ++c) {
    const Report &r = g_shared->clients[c];
    EXPECT_EQ(r.bad.load(), 0) << "client " << c << ": " << r.first_bad;
    EXPECT_GT(r.queries.load(), 0) << "client " << c;
    seen |= r.sets_seen.load();
  }
  // The flips reached the clients: they answered from more than one set.
  EXPECT_GT(__builtin_popcount(seen), 1) << "sets seen: " << seen;

  expect_cache_holds_flip(flips - 1);
  RecordProperty("client_queries", static_cast<int>(g_shared->clients[0].queries.load()));
}

TEST_F(Soak, ProvisioningLandsBesideClientsKilledInTheMiddleOfQueries) {
  constexpr long kCallsPerScale = 10000;
  constexpr long kGrowthAfter = 64 << 10;  // slack: the new file of a write in flight
  const long calls = kCallsPerScale * scale();
  const unsigned seconds = static_cast<unsigned>(kSecondsPerScale * scale());
  const pid_t writer = fork();
  ASSERT_GE(writer, 0) << std::strerror(errno);
  if (writer == 0) long_lived_provisioner(calls, seconds, root());
  unsigned random = 17;
  for (int c = 0; c < kClients; ++c) {
    const bool exits = c == kClients - 1;
    const pid_t pid = fork();
    if (pid == 0) doomed_client(c, exits);
    ASSERT_GE(pid, 0) << std::strerror(errno);
    random = random * 1103515245 + 12345;
    usleep(10000 + (random >> 8) % 30000);
    if (!exits) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(exits ? WIFEXITED(status) : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "client " << c << ": " << status_text(status);
    EXPECT_EQ(g_shared->clients[c].bad.load(), 0) << "client " << c << ": "
                                                  << g_shared->clients[c].first_bad;
  }
  g_shared->clients_gone.store(1);
  int status = 0;
  while (waitpid(writer, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status_text(status);
  // Every call landed: a failed write would have logged its error.
  EXPECT_EQ(g_shared->flips.load(), calls);
  EXPECT_EQ(g_shared->provisioner.bad.load(), 0) << g_shared->provisioner.first_bad;
  EXPECT_LE(g_shared->size_at_end.load() - g_shared->size_when_gone.load(), kGrowthAfter)
      << "from " << g_shared->size_when_gone.load() << " to " << g_shared->size_at_end.load();
  expect_cache_holds_flip(calls - 1);
}

}  // namespace
