// SPDX-License-Identifier: MIT
// Cost of reading the status cache, and how it holds up beside the goals for it: a read's
// cost does not grow with the number of reading threads of a process (32 threads read at
// least 0.7 times what 16 read) nor with the number of reading processes (40 at once read at
// least 0.7 times what 16 read), and the first read of a freshly started process costs at
// most 3 times a later one: nothing is set up on a process's first call. That first read is
// timed after the process has read a file of its own, as a device program has read its
// configuration by then; the process's very first file costs the same beside it whoever
// reads it, and the figures show that too. The library reads ACTIVE_SET on every query.
//
// Finding a call's parameters in a group costs in proportion to the call's parameters plus the
// group's records: one call reading all of a group of 20,000 costs at most twice what ten
// calls reading all of a group of 2,000 cost.
//
// Throughputs are medians of several runs within this one run of the program, so the goals
// compare figures taken under the same load.

#include <benchmark/benchmark.h>
#include <statuscache.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char *kGroup = "RESOLUTIONS_IS0";
constexpr int kRuns = 5;
constexpr auto kRunTime = std::chrono::milliseconds(300);

// One read of ACTIVE_SET as a query does it; false when it fails.
bool read_active_set() {
  std::int32_t value = 0;
  scache_param param = {"ACTIVE_SET", sizeof value, &value, 0};
  scache_param *params[] = {&param, nullptr};
  return sc_get_group(kGroup, params, 0) == 1;
}

void BM_StatusCacheReadInt(benchmark::State &state) {
  for (auto _ : state) {
    if (!read_active_set()) {
      state.SkipWithError("sc_get_group failed");
      break;
    }
  }
}
BENCHMARK(BM_StatusCacheReadInt);

void BM_StatusCacheReadThreeInts(benchmark::State &state) {
  std::int32_t values[3] = {};
  scache_param active = {"ACTIVE_SET", 4, &values[0], 0};
  scache_param width = {"MAX_WIDTH", 4, &values[1], 1};
  scache_param height = {"MAX_HEIGHT", 4, &values[2], 1};
  scache_param *params[] = {&active, &width, &height, nullptr};
  for (auto _ : state) {
    if (sc_get_group(kGroup, params, 0) != 3) {
      state.SkipWithError("sc_get_group failed");
      break;
    }
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_StatusCacheReadThreeInts);

void BM_StatusCacheWriteThreeInts(benchmark::State &state) {
  std::int32_t values[3] = {1, 1920, 1080};
  scache_param active = {"ACTIVE_SET", 4, &values[0], 1};
  scache_param width = {"MAX_WIDTH", 4, &values[1], 1};
  scache_param height = {"MAX_HEIGHT", 4, &values[2], 1};
  scache_param *params[] = {&active, &width, &height, nullptr};
  for (auto _ : state) {
    if (sc_set_group(kGroup, params, 0) != 3) {
      state.SkipWithError("sc_set_group failed");
      break;
    }
  }
}
BENCHMARK(BM_StatusCacheWriteThreeInts);

// A store in a private folder, with the groups of a device with eight sources.
class Store {
 public:
  Store() {
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/bench-statuscache-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) return;
    dir_ = templ;
    setenv("STATUSCACHE_DIR", dir_.c_str(), 1);
    std::int32_t active = 1, width = 1920, height = 1080;
    scache_param p_active = {"ACTIVE_SET", 4, &active, 1};
    scache_param p_width = {"MAX_WIDTH", 4, &width, 1};
    scache_param p_height = {"MAX_HEIGHT", 4, &height, 1};
    scache_param *params[] = {&p_active, &p_width, &p_height, nullptr};
    for (int source = 0; source < 8; ++source) {
      const std::string group = "RESOLUTIONS_IS" + std::to_string(source);
      if (sc_create_group(group.c_str(), 100, 0) != 0 ||
          sc_set_group(group.c_str(), params, 2) != 3) {
        return;
      }
    }
    ready_ = true;
  }
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;
  ~Store() {
    if (dir_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool ready() const { return ready_; }

 private:
  std::string dir_;
  bool ready_ = false;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// What the readers of one run share: a start signal and their count of reads.
struct Race {
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::atomic<long> failures{0};
};

void read_until_stopped(Race *race) {
  while (!race->go.load()) {
  }
  long reads = 0;
  long failures = 0;
  while (!race->stop.load(std::memory_order_relaxed)) {
    failures += !read_active_set();
    ++reads;
  }
  race->reads.fetch_add(reads);
  race->failures.fetch_add(failures);
}

// Reads per second of all readers of one run; -1 when a read failed or a reader could not
// start.
double reads_per_second(Race *race, const std::function<bool()> &start,
                        const std::function<void()> &join) {
  if (!start()) return -1;
  const auto begin = std::chrono::steady_clock::now();
  race->go.store(true);
  std::this_thread::sleep_for(kRunTime);
  race->stop.store(true);
  const auto end = std::chrono::steady_clock::now();
  join();
  if (race->failures.load() != 0) return -1;
  return static_cast<double>(race->reads.load()) / std::chrono::duration<double>(end - begin).count();
}

// Reads per second of n threads of this process reading at once.
double thread_throughput(int n) {
  Race race;
  std::vector<pthread_t> threads;
  return reads_per_second(
      &race,
      [&] {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, std::size_t{64} << 10);
        for (int i = 0; i < n; ++i) {
          pthread_t t;
          auto body = [](void *arg) -> void * {
            read_until_stopped(static_cast<Race *>(arg));
            return nullptr;
          };
          if (pthread_create(&t, &attr, body, &race) != 0) break;
          threads.push_back(t);
        }
        pthread_attr_destroy(&attr);
        return static_cast<int>(threads.size()) == n;
      },
      [&] {
        race.stop.store(true);
        for (pthread_t t : threads) pthread_join(t, nullptr);
      });
}

// Reads per second of n processes reading at once.
double process_throughput(int n) {
  void *memory = mmap(nullptr, sizeof(Race), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0);
  if (memory == MAP_FAILED) return -1;
  Race *race = new (memory) Race();
  std::vector<pid_t> children;
  const double result = reads_per_second(
      race,
      [&] {
        for (int i = 0; i < n; ++i) {
          const pid_t pid = fork();
          if (pid == 0) {
            read_until_stopped(race);
            _exit(0);
          }
          if (pid < 0) return false;
          children.push_back(pid);
        }
        return true;
      },
      [&] {
        race->stop.store(true);
        for (pid_t pid : children) waitpid(pid, nullptr, 0);
      });
  munmap(memory, sizeof(Race));
  return result;
}

// Seconds that calls reads take, each of all the parameters of a group of size integers.
// -1 when one fails.
double wide_read_seconds(std::size_t size, int calls) {
  const std::string group = "WIDE" + std::to_string(size);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < size; ++i) names.push_back("W" + std::to_string(i));
  std::vector<std::int32_t> values(size, 7);
  std::vector<scache_param> params;
  for (std::size_t i = 0; i < size; ++i) params.push_back({names[i].c_str(), 4, &values[i], 1});
  std::vector<scache_param *> list;
  for (auto &p : params) list.push_back(&p);
  list.push_back(nullptr);
  if (sc_create_group(group.c_str(), 100, 0) != 0 ||
      sc_set_group(group.c_str(), list.data(), 2) != static_cast<int>(size)) {
    return -1;
  }
  const auto begin = std::chrono::steady_clock::now();
  for (int c = 0; c < calls; ++c) {
    if (sc_get_group(group.c_str(), list.data(), 0) != static_cast<int>(size)) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double median_of_runs(const std::function<double()> &run) {
  std::vector<double> figures;
  for (int i = 0; i < kRuns; ++i) {
    const double f = run();
    if (f < 0) return -1;
    figures.push_back(f);
  }
  return median(figures);
}

// What a process does with a file before it ever reads the status cache, as a device program
// reads its own configuration: open, fstat, read and close, here of this program's own file.
// The kernel and the C library make a process's first open of any file several times dearer
// than its later ones; this keeps that cost out of the figure of the store's own first read.
bool read_a_file(const char *path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  char bytes[512];
  const bool ok = fstat(fd, &st) == 0 && read(fd, bytes, sizeof bytes) > 0;
  close(fd);
  return ok;
}

// What a fresh process times (--first-read MODE): "store", its first status-cache read;
// "after-file", the same after it has read a file of its own; "file", a plain open, fstat,
// read and close of that file, the floor of any store that reads files (and a figure that
// needs no knowledge of how the status cache keeps its groups).
enum class FirstRead { kStore, kAfterFile, kFile };

// In a freshly started copy of this program: prints the time of the process's first read
// and the median of the 1000 reads that follow, in nanoseconds.
int first_read_probe(const char *mode_name) {
  const std::string mode(mode_name);
  const FirstRead mode_of = mode == "file"         ? FirstRead::kFile
                            : mode == "after-file" ? FirstRead::kAfterFile
                                                   : FirstRead::kStore;
  auto read_once = [&] {
    return mode_of == FirstRead::kFile ? read_a_file("/proc/self/exe") : read_active_set();
  };
  auto timed = [&] {
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = read_once();
    const auto end = std::chrono::steady_clock::now();
    return ok ? std::chrono::duration<double, std::nano>(end - begin).count() : -1.0;
  };
  if (mode_of == FirstRead::kAfterFile && !read_a_file("/proc/self/exe")) return 1;
  const double first = timed();
  std::vector<double> later;
  for (int i = 0; i < 1000; ++i) later.push_back(timed());
  if (first < 0 || *std::min_element(later.begin(), later.end()) < 0) return 1;
  std::printf("%.0f %.0f\n", first, median(later));
  return 0;
}

// The median over fresh processes of their first read's time and of their later reads'.
// The three modes take turns, so that each sees the same load of the machine.
struct FirstAndLater {
  double first = -1;
  double later = -1;
};
bool first_and_later(const char *self, FirstAndLater *store, FirstAndLater *after_file,
                     FirstAndLater *file) {
  const char *modes[] = {"store", "after-file", "file"};
  std::vector<double> firsts[3], laters[3];
  for (int i = 0; i < 21; ++i) {
    for (int m = 0; m < 3; ++m) {
      int fds[2];
      if (pipe(fds) != 0) return false;
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        // Bound at start: the figure is the read's own first cost, not this large program's
        // lookup of sc_get_group among its many libraries, which a device program pays the
        // same for any library.
        setenv("LD_BIND_NOW", "1", 1);
        execl(self, self, "--first-read", modes[m], static_cast<char *>(nullptr));
        _exit(127);
      }
      close(fds[1]);
      char text[128] = {};
      const ssize_t n = read(fds[0], text, sizeof text - 1);
      close(fds[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      double f = 0, l = 0;
      if (n <= 0 || status != 0 || std::sscanf(text, "%lf %lf", &f, &l) != 2) return false;
      firsts[m].push_back(f);
      laters[m].push_back(l);
    }
  }
  FirstAndLater *out[] = {store, after_file, file};
  for (int m = 0; m < 3; ++m) *out[m] = {median(firsts[m]), median(laters[m])};
  return true;
}

struct Goal {
  const char *figure;
  double measured;
  double limit;
  bool at_least;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--first-read") == 0) return first_read_probe(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Store store;
  if (!store.ready()) {
    std::fprintf(stderr, "cannot set up the status cache: %s\n", std::strerror(errno));
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double threads16 = median_of_runs([] { return thread_throughput(16); });
  const double threads32 = median_of_runs([] { return thread_throughput(32); });
  const double processes16 = median_of_runs([] { return process_throughput(16); });
  const double processes40 = median_of_runs([] { return process_throughput(40); });
  const double wide_one = median_of_runs([] { return wide_read_seconds(20000, 1); });
  const double wide_ten = median_of_runs([] { return wide_read_seconds(2000, 10); });
  FirstAndLater store_read, after_file, file_read;
  const bool fresh = first_and_later("/proc/self/exe", &store_read, &after_file, &file_read);
  std::printf("\nReads of one integer per second (median of %d runs of %lld ms)\n", kRuns,
              static_cast<long long>(kRunTime.count()));
  std::printf("  %-36s %12.0f\n", "16 threads of one process", threads16);
  std::printf("  %-36s %12.0f\n", "32 threads of one process", threads32);
  std::printf("  %-36s %12.0f\n", "16 processes", processes16);
  std::printf("  %-36s %12.0f\n", "40 processes", processes40);
  std::printf("\nA fresh process's first read and its later reads, ns (medians of 21 processes)\n");
  std::printf("  %-46s %8s %8s\n", "", "first", "later");
  std::printf("  %-46s %8.0f %8.0f\n", "status cache, after the process read a file", after_file.first,
              after_file.later);
  std::printf("  %-46s %8.0f %8.0f\n", "status cache, the process's first file", store_read.first,
              store_read.later);
  std::printf("  %-46s %8.0f %8.0f\n", "open/fstat/read/close, the process's first", file_read.first,
              file_read.later);
  std::printf("\nReads of all of a large group, ms (medians of %d runs)\n", kRuns);
  std::printf("  %-36s %12.2f\n", "one call, group of 20,000", wide_one * 1e3);
  std::printf("  %-36s %12.2f\n", "ten calls, group of 2,000", wide_ten * 1e3);
  const double later = after_file.later;
  if (threads16 <= 0 || threads32 < 0 || processes16 <= 0 || processes40 < 0 || !fresh ||
      later <= 0 || wide_one <= 0 || wide_ten <= 0) {
    std::printf("a measurement failed: the figures above are not measurements\n");
    return 1;
  }
  const Goal goals[] = {
      {"32 threads / 16 threads, reads", threads32 / threads16, 0.7, true},
      {"40 processes / 16 processes, reads", processes40 / processes16, 0.7, true},
      {"first read / later read, fresh process", after_file.first / later, 3.0, false},
      {"1 read of 20,000 / 10 reads of 2,000", wide_one / wide_ten, 2.0, false},
  };
  std::printf("\n%-40s %10s %10s  %s\n", "goal", "measured", "limit", "holds");
  bool all = true;
  for (const Goal &g : goals) {
    const bool holds = g.at_least ? g.measured >= g.limit : g.measured <= g.limit;
    all &= holds;
    std::printf("%-40s %10.2f %s%8.2f x    %s\n", g.figure, g.measured, g.at_least ? ">=" : "<=",
                g.limit, holds ? "yes" : "NO");
  }
  std::printf("%s\n", all ? "every status-cache goal holds" : "some status-cache goals do not hold");
  return all ? 0 : 1;
}
