// Cost of reading one integer from the status cache, next to the cost of the cheapest
// file access there is: one open() and close() of a file in the store's folder. The
// library reads ACTIVE_SET on every query, so the read must stay well below that.

#include <benchmark/benchmark.h>
#include <statuscache.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char *kGroup = "RESOLUTIONS_IS0";
std::string g_probe;  // a plain file in the store's folder

void BM_StatusCacheReadInt(benchmark::State &state) {
  std::int32_t value = 0;
  scache_param param = {"ACTIVE_SET", sizeof value, &value, 0};
  scache_param *params[] = {&param, nullptr};
  for (auto _ : state) {
    if (sc_get_group(kGroup, params, 0) != 1) {
      state.SkipWithError("sc_get_group failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_StatusCacheReadInt);
BENCHMARK(BM_StatusCacheReadInt)->Threads(4)->UseRealTime();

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

void BM_OpenClose(benchmark::State &state) {
  for (auto _ : state) {
    const int fd = open(g_probe.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("open failed");
      break;
    }
    close(fd);
  }
}
BENCHMARK(BM_OpenClose);

// Console output, with the mean time of each benchmark kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        nanoseconds_[run.benchmark_name()] =
            run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
            benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double> &nanoseconds() const { return nanoseconds_; }

 private:
  std::map<std::string, double> nanoseconds_;
};

// A store in a private folder, with the group the benchmarks read.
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
    // Other groups beside it, as on a device with several sources.
    for (int source = 0; source < 8; ++source) {
      const std::string group = "RESOLUTIONS_IS" + std::to_string(source);
      if (sc_create_group(group.c_str(), 100, 0) != 0 ||
          sc_set_group(group.c_str(), params, 2) != 3) {
        return;
      }
    }
    g_probe = dir_ + "/probe";
    std::ofstream(g_probe) << "probe\n";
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

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Store store;
  if (!store.ready()) {
    std::fprintf(stderr, "cannot set up the status cache: %s\n", std::strerror(errno));
    return 1;
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto &ns = reporter.nanoseconds();
  const auto read = ns.find("BM_StatusCacheReadInt");
  const auto open_close = ns.find("BM_OpenClose");
  if (read == ns.end() || open_close == ns.end() || read->second <= 0) return 0;
  const double ratio = open_close->second / read->second;
  std::printf("\nsc_get_group of one int: %.1f ns; open()+close(): %.1f ns; ratio %.1f : 1\n",
              read->second, open_close->second, ratio);
  if (ratio <= 1.0) {
    std::printf("the status-cache read is NOT cheaper than open()+close()\n");
    return 1;
  }
  return 0;
}
