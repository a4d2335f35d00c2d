// SPDX-License-Identifier: MIT
// Costs of the library beside the costs it cannot avoid, measured side by side in one run:
// initialization beside loading the same key file with GLib, each query beside the one
// status-cache read it has to make, thread scaling, and resident memory.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <resolution.h>
#include <statuscache.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/paths.h"
#include "configurations.h"

namespace {

std::string g_root;

void write_group(const char *group, scache_param **params) {
  if (sc_set_group(group, params, 0) < 0) {
    sc_create_group(group, 100, 0);
    sc_set_group(group, params, 2);
  }
}

// Further devices, one for each class of configuration whose init is counted against its
// floor; they share the status cache of the first. Folder "" is the first device itself.
struct ConfigurationClass {
  const char *name;
  const char *folder;  // below g_root
  double goal;         // init / floor (instructions) at most
  bool without_reads;  // the status-cache reads are left out of init's count
};
const ConfigurationClass kClasses[] = {
    {"example device (data/)", "data", 1.0, false},
    {"largest (9 x 4, 2 distinct lists)", "", 3.0, false},
    {"every item differs (9 x 4)", "items", 3.0, false},
    {"repeated capture modes (9 x 1024)", "repeated", 2.0, false},
    {"distinct 20-name modes (9 x 1024)", "modes", 6.0, false},
    {"indexing, 1024 sources, reads left out", "indexing", 2.0, true},
};
std::string root_of(const ConfigurationClass &c) {
  return *c.folder ? g_root + "/" + c.folder : g_root;
}

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string image_sources(int sources) {
  return "[Imaging]\nNumberOfImageSources=" + std::to_string(sources) + "\n";
}

void write_device(const std::string &folder, const std::string &resolution_conf,
                  const std::string &le_framework_conf) {
  const std::string root = g_root + "/" + folder;
  bench::write_file(root + "/usr/share/resolutions/resolution.conf", resolution_conf);
  bench::write_file(root + "/etc/sysconfig/le-framework.conf", le_framework_conf);
  bench::write_file(root + "/usr/share/resolutions/maxresolution.conf",
                    file_text(DATA_DIR "/usr/share/resolutions/maxresolution.conf"));
}

void set_up_further_devices() {
  write_device("data", file_text(DATA_DIR "/usr/share/resolutions/resolution.conf"),
               file_text(DATA_DIR "/etc/sysconfig/le-framework.conf"));
  write_device("items", bench::distinct_items_configuration(), image_sources(4));
  write_device("repeated", bench::repeated_modes_configuration(), image_sources(4));
  write_device("modes", bench::distinct_modes_configuration(), image_sources(4));
  write_device("indexing", bench::indexing_configuration(),
               image_sources(bench::kIndexedSources));
}

void set_up_device() {
  char pattern[] = "/tmp/resolution-bench-XXXXXX";
  g_root = mkdtemp(pattern);
  res::set_config_root(g_root.c_str());
  setenv("STATUSCACHE_DIR", (g_root + "/statuscache").c_str(), 1);
  bench::write_file(g_root + "/usr/share/resolutions/resolution.conf",
                    bench::largest_configuration());
  bench::write_file(g_root + "/etc/sysconfig/le-framework.conf",
                    "[Imaging]\nNumberOfImageSources=4\n");
  for (int source = 0; source < bench::kIndexedSources; ++source) {
    // The sources of the largest configuration name sets 1 to 4; the indexing device's
    // maximum sizes follow bench::indexed_maximum().
    int32_t values[3] = {source < 4 ? source : 0, 0, 0};
    bench::indexed_maximum(source, &values[1], &values[2]);
    scache_param a = {"ACTIVE_SET", 4, &values[0], 1};
    scache_param w = {"MAX_WIDTH", 4, &values[1], 1};
    scache_param h = {"MAX_HEIGHT", 4, &values[2], 1};
    scache_param *params[] = {&a, &w, &h, nullptr};
    write_group(("RESOLUTIONS_IS" + std::to_string(source)).c_str(), params);
  }
  char empty[1] = "";
  scache_param allowed = {"RESOLUTIONSET", 1, empty, 3};
  scache_param *params[] = {&allowed, nullptr};
  write_group("RESOLUTIONS_ALLOWED_SETS", params);
  res::set_log_sink([](int, const char *) {});
  set_up_further_devices();
}

// --- 1. initialization ------------------------------------------------------------------

// The values of resolution.conf that initialization reads: the header's switches, then the
// four keys of each set group.
constexpr const char *kHeaderKeys[] = {"IndexingMode", "NumberOfResolutionSets",
                                       "MultiCaptureModesSupported"};
constexpr const char *kSetKeys[] = {"Name", "Default", "Resolutions", "HiddenResolutions"};

// GLib's raw value of a key (g_key_file_get_value(): a value without a backslash needs
// nothing more), as a string.
std::string raw_value(GKeyFile *k, const char *group, const char *key) {
  char *value = g_key_file_get_value(k, group, key, nullptr);
  benchmark::DoNotOptimize(value);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

GKeyFile *glib_load(const char *path) {
  GKeyFile *k = g_key_file_new();
  g_key_file_load_from_file(k, path, G_KEY_FILE_NONE, nullptr);
  return k;
}

// The floor of initialization: GLib parsing every key file that init loads and handing over
// every value that init reads, as it stands in the file: the header's switches and the four
// keys of each set group of resolution.conf, NumberOfImageSources of le-framework.conf and,
// in indexing mode, the row of maxresolution.conf of each source whose maximum differs from
// the one before (the sizes of bench::indexed_maximum(); their reads are not part of it).
void load_key_file_raw(const std::string &path) {
  GKeyFile *k = glib_load(path.c_str());
  const bool indexing = raw_value(k, "ResolutionSet", "IndexingMode") == "Resolution";
  const int sets = indexing ? 0 : std::atoi(raw_value(k, "ResolutionSet", kHeaderKeys[1]).c_str());
  if (!indexing) raw_value(k, "ResolutionSet", kHeaderKeys[2]);
  for (int set = 1; set <= sets && set <= 9; ++set) {
    const std::string group = "ResolutionSet" + std::to_string(set);
    for (const char *key : kSetKeys) raw_value(k, group.c_str(), key);
  }
  g_key_file_free(k);
  k = glib_load(res::paths().le_framework_conf);
  const int sources = std::atoi(raw_value(k, "Imaging", "NumberOfImageSources").c_str());
  g_key_file_free(k);
  if (!indexing) return;
  k = glib_load(res::paths().maxresolution_conf);
  int previous_width = -1, previous_height = -1;
  for (int source = 0; source < sources; ++source) {
    int width = 0, height = 0;
    bench::indexed_maximum(source, &width, &height);
    if (width == previous_width && height == previous_height) continue;
    raw_value(k, "MaxResolution", (std::to_string(width) + "x" + std::to_string(height)).c_str());
    previous_width = width;
    previous_height = height;
  }
  g_key_file_free(k);
}

// GLib loading resolution.conf and unescaping every value (g_key_file_get_string()): what a
// plain reader of the file pays, for the time figures.
void load_key_file(const std::string &path) {
  GKeyFile *k = g_key_file_new();
  g_key_file_load_from_file(k, path.c_str(), G_KEY_FILE_NONE, nullptr);
  benchmark::DoNotOptimize(g_key_file_get_string(k, "ResolutionSet", "IndexingMode", nullptr));
  for (int set = 1; set <= 9; ++set) {
    std::string group = "ResolutionSet" + std::to_string(set);
    for (const char *key : kSetKeys) {
      char *value = g_key_file_get_string(k, group.c_str(), key, nullptr);
      benchmark::DoNotOptimize(value);
      g_free(value);
    }
  }
  g_key_file_free(k);
}

void BM_KeyFileLoadOnly(benchmark::State &state) {
  const std::string path = res::paths().resolution_conf;
  for (auto _ : state) load_key_file(path);
}
BENCHMARK(BM_KeyFileLoadOnly)->Unit(benchmark::kMicrosecond);

void BM_Init(benchmark::State &state) {
  for (auto _ : state) {
    libs_resolution_init();
    libs_resolution_free();
  }
}
BENCHMARK(BM_Init)->Unit(benchmark::kMicrosecond);

// The two side by side, in turn within one run: on a shared machine two runs see different
// loads, and a ratio of their times says more about the machine than about the library.
// Counter "ratio": the time of init (and free) over the time of the key-file load.
void BM_InitBesideKeyFileLoad(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  const std::string path = res::paths().resolution_conf;
  Clock::duration load{}, init{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    load_key_file(path);
    const Clock::time_point t1 = Clock::now();
    libs_resolution_init();
    libs_resolution_free();
    const Clock::time_point t2 = Clock::now();
    load += t1 - t0;
    init += t2 - t1;
  }
  state.counters["ratio"] = load.count() > 0 ? static_cast<double>(init.count()) / load.count() : 0;
}
BENCHMARK(BM_InitBesideKeyFileLoad)->Unit(benchmark::kMicrosecond);

// --- 2./3. queries ----------------------------------------------------------------------

void BM_StatusCacheRead(benchmark::State &state) {
  int32_t active = 0;
  scache_param p = {"ACTIVE_SET", 4, &active, 0};
  scache_param *params[] = {&p, nullptr};
  for (auto _ : state) benchmark::DoNotOptimize(sc_get_group("RESOLUTIONS_IS1", params, 0));
}
BENCHMARK(BM_StatusCacheRead);

void BM_ListAll(benchmark::State &state) {
  libs_resolution_init();
  for (auto _ : state) benchmark::DoNotOptimize(get_resolution_list_all(2));
}
BENCHMARK(BM_ListAll);

void BM_MaxResolution(benchmark::State &state) {
  libs_resolution_init();
  uint32_t w = 0, h = 0;
  for (auto _ : state) {
    get_max_resolution(&w, &h, 2);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_MaxResolution);

void BM_CheckLastEntry(benchmark::State &state) {
  libs_resolution_init();
  const resolution_entry *list = get_resolution_list_all(2);
  const resolution_entry *last = list;
  while (last[1].name) ++last;
  const std::string name = last->name;
  for (auto _ : state) benchmark::DoNotOptimize(check_resolution(name.c_str(), 0, 2));
}
BENCHMARK(BM_CheckLastEntry);

void BM_DefaultResolution(benchmark::State &state) {
  libs_resolution_init();
  for (auto _ : state) benchmark::DoNotOptimize(get_default_resolution(2));
}
BENCHMARK(BM_DefaultResolution);

void BM_ResolutionsString(benchmark::State &state) {
  libs_resolution_init();
  for (auto _ : state) {
    char *text = get_resolutions_string(2, 0x1);
    benchmark::DoNotOptimize(text);
    std::free(text);
  }
}
BENCHMARK(BM_ResolutionsString);

void BM_Analytics(benchmark::State &state) {
  libs_resolution_init();
  int w = 0, h = 0;
  for (auto _ : state) benchmark::DoNotOptimize(get_analytics_resolution_channel(&w, &h, 50000, 2));
}
BENCHMARK(BM_Analytics);

void BM_MotionDetection(benchmark::State &state) {
  libs_resolution_init();
  for (auto _ : state) {
    char *text = resolution_motion_detection_resolution();
    benchmark::DoNotOptimize(text);
    std::free(text);
  }
}
BENCHMARK(BM_MotionDetection);

// The median of the values, 0 for none.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- 4. thread scaling ------------------------------------------------------------------

int scaling_threads() {
  return static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
}

// Measured in a fresh process of this program that only reads, as a device's clients do (the
// benchmark process itself made the status cache, which makes it a writer): each of T threads
// makes the same number of calls, and the figure is the median throughput of five such
// rounds. call(t) is one call of thread t.
template <typename Call>
double threads_throughput(int threads, Call call) {
  constexpr int kCalls = 200000;
  constexpr int kRounds = 5;
  std::vector<double> rates;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([t, &call] {
        for (int i = 0; i < kCalls; ++i) call(t);
      });
    for (std::thread &thread : pool) thread.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rates.push_back(threads * double{kCalls} / took.count());
  }
  return median(rates);
}

// The child's side: --scaling-probe ROOT THREADS prints the throughput of 1 and of THREADS
// threads, in calls a second, of get_max_resolution() on channels 1 to 4 and then of the one
// status-cache read each of those calls makes. Every query opens and reads a file of the
// status cache, and the kernel serialises a process's opens on its table of descriptors: how
// the library scales is told beside how that read alone scales on the same machine.
int scaling_probe(const char *root, int threads) {
  res::set_config_root(root);
  res::set_log_sink([](int, const char *) {});
  libs_resolution_init();
  const auto query = [](int t) {
    uint32_t w = 0, h = 0;
    get_max_resolution(&w, &h, 1 + t % 4);
    benchmark::DoNotOptimize(w);
  };
  const auto read = [](int t) {
    static const char *const groups[] = {"RESOLUTIONS_IS0", "RESOLUTIONS_IS1",
                                         "RESOLUTIONS_IS2", "RESOLUTIONS_IS3"};
    int32_t active = 0;
    scache_param p = {"ACTIVE_SET", 4, &active, 0};
    scache_param *params[] = {&p, nullptr};
    if (sc_get_group(groups[t % 4], params, 0) != 1) std::abort();  // a read that failed
    benchmark::DoNotOptimize(active);
  };
  const double query_one = threads_throughput(1, query);
  const double query_many = threads_throughput(threads, query);
  const double read_one = threads_throughput(1, read);
  const double read_many = threads_throughput(threads, read);
  std::printf("%.0f %.0f %.0f %.0f\n", query_one, query_many, read_one, read_many);
  return 0;
}

// --- 5. memory --------------------------------------------------------------------------

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// What a fresh process of this program (exec'd, so that nothing of this one is shared)
// prints, run with the arguments after the program name.
std::string child_output(const std::vector<std::string> &arguments) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    std::vector<char *> argv{const_cast<char *>("bench_library")};
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

// Resident memory of a fresh process, with or without initialization of the largest
// configuration.
long child_resident_kib(bool initialize) {
  const std::string text = child_output({"--resident-probe", g_root, initialize ? "init" : "none"});
  return text.empty() ? -1 : std::atol(text.c_str());
}

// The child's side: --resident-probe ROOT init|none prints its resident KiB.
int resident_probe(const char *root, bool initialize) {
  res::set_config_root(root);
  res::set_log_sink([](int, const char *) {});
  if (initialize) libs_resolution_init();
  std::printf("%ld\n", resident_kib());
  return 0;
}

// --- 6. instruction counts and init in fresh processes -------------------------------------
// Counted by callgrind in a fresh process of this program, which does not depend on the
// machine's load: only the instructions between the probe's two toggles count.

constexpr int kCountedQueries = 1000;
constexpr int kCountedChannel = 2;

// The queries whose own instructions are counted, on kCountedChannel, each beside its goal:
// the instructions a call costs beyond its one status-cache read, the benchmark's loop
// included.
struct CountedQuery {
  const char *name;
  double goal;
  void (*call)(const char *last_name);  // last_name: the name of the list's last entry
};
const CountedQuery kCountedQueryList[] = {
    {"get_resolution_list_all", 150,
     [](const char *) { benchmark::DoNotOptimize(get_resolution_list_all(kCountedChannel)); }},
    {"get_max_resolution", 150,
     [](const char *) {
       uint32_t w = 0, h = 0;
       get_max_resolution(&w, &h, kCountedChannel);
       benchmark::DoNotOptimize(w);
       benchmark::DoNotOptimize(h);
     }},
    {"get_default_resolution", 200,
     [](const char *) { benchmark::DoNotOptimize(get_default_resolution(kCountedChannel)); }},
    {"get_minimum_resolution", 200,
     [](const char *) { benchmark::DoNotOptimize(get_minimum_resolution(kCountedChannel)); }},
    {"check_resolution(last)", 250,
     [](const char *last) {
       benchmark::DoNotOptimize(check_resolution(last, 0, kCountedChannel));
     }},
    {"check_resolution_flags(last)", 250,
     [](const char *last) {
       benchmark::DoNotOptimize(check_resolution_flags(last, 0, kCountedChannel));
     }},
    {"is_resolution_available(last)", 250,
     [](const char *last) {
       benchmark::DoNotOptimize(libs_resolution_is_resolution_available(kCountedChannel, last));
     }},
    {"get_resolutions_string", 1000,
     [](const char *) {
       char *text = get_resolutions_string(kCountedChannel, 0x1);
       benchmark::DoNotOptimize(text);
       std::free(text);
     }},
    {"get_minimum_resolution_non_hidden", 250,
     [](const char *) {
       benchmark::DoNotOptimize(get_minimum_resolution_non_hidden(kCountedChannel));
     }},
    {"default_resolution_name", 250,
     [](const char *) {
       char *name = libs_resolution_default_resolution_name(kCountedChannel);
       benchmark::DoNotOptimize(name);
       g_free(name);
     }},
    {"get_default_aspect_ratio", 250,
     [](const char *) { benchmark::DoNotOptimize(get_default_aspect_ratio(kCountedChannel)); }},
    {"get_maximum_resolution_aspect", 250,
     [](const char *) {
       benchmark::DoNotOptimize(get_maximum_resolution_aspect(kCountedChannel));
     }},
    {"get_minimum_resolution_aspect", 250,
     [](const char *) {
       benchmark::DoNotOptimize(get_minimum_resolution_aspect(kCountedChannel));
     }},
    {"libs_resolution_get_aspect_ratio", 250,
     [](const char *) {
       benchmark::DoNotOptimize(libs_resolution_get_aspect_ratio(kCountedChannel));
     }},
    {"get_analytics_resolution_channel", 250,
     [](const char *) {
       int w = 0, h = 0;
       benchmark::DoNotOptimize(get_analytics_resolution_channel(&w, &h, 50000, kCountedChannel));
     }},
    {"motion_detection_resolution", 250,
     [](const char *) {
       char *text = resolution_motion_detection_resolution();
       benchmark::DoNotOptimize(text);
       std::free(text);
     }},
};

// Where each figure's instructions are counted.
extern "C" __attribute__((noinline)) void counted_floor(const std::string &path) {
  load_key_file_raw(path);
}
extern "C" __attribute__((noinline)) void counted_init() { libs_resolution_init(); }
extern "C" __attribute__((noinline)) void counted_queries(const CountedQuery &query,
                                                          const char *last_name) {
  for (int i = 0; i < kCountedQueries; ++i) query.call(last_name);
}

// The child's side: --count-probe ROOT floor|init|QUERY (a name of kCountedQueryList). What a
// process pays once whatever it loads (GLib's and the C library's first use, opening the
// status cache) goes before the counted part: GLib loads the file and the library initializes
// once first, and a query is made once (a list's first resolution string is made then and
// kept). Init is then counted after a release, as the next query's init.
int count_probe(const char *root, const std::string &what) {
  res::set_config_root(root);
  res::set_log_sink([](int, const char *) {});
  const std::string path = res::paths().resolution_conf;
  load_key_file_raw(path);
  libs_resolution_init();
  const resolution_entry *last = get_resolution_list_all(kCountedChannel);
  while (last->name != nullptr && last[1].name != nullptr) ++last;
  const std::string last_name = last->name ? last->name : "";
  const CountedQuery *query = nullptr;
  for (const CountedQuery &q : kCountedQueryList)
    if (what == q.name) query = &q;
  if (query != nullptr) query->call(last_name.c_str());
  else libs_resolution_free();
  CALLGRIND_TOGGLE_COLLECT;
  if (what == "floor") counted_floor(path);
  if (what == "init") counted_init();
  if (query != nullptr) counted_queries(*query, last_name.c_str());
  CALLGRIND_TOGGLE_COLLECT;
  return 0;
}

// The program's own path, for running it under valgrind.
std::string own_path() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

// The instructions a probe counted, and (when `inclusive_of` is given) those of that function
// within them; -1 when valgrind cannot run.
struct Counted {
  double total = -1;
  double inside = 0;
};
Counted callgrind_count(const std::string &root, const std::string &what,
                        const char *inclusive_of = nullptr) {
  Counted counted;
  std::string file_name = what;
  for (char &c : file_name)
    if (!g_ascii_isalnum(c)) c = '_';
  const std::string out = root + "/callgrind." + file_name;
  const std::string command = "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file='" +
                              out + "' '" + own_path() + "' --count-probe '" + root + "' '" +
                              what + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return counted;
  std::ifstream file(out);
  std::string line;
  while (std::getline(file, line))
    if (line.rfind("summary:", 0) == 0) counted.total = std::atof(line.c_str() + 8);
  if (inclusive_of == nullptr || counted.total < 0) return counted;
  // callgrind_annotate --inclusive=yes: "  12,345 (1.2%)  file:function [object]".
  const std::string annotate = "callgrind_annotate --inclusive=yes '" + out + "' 2>/dev/null";
  FILE *pipe = popen(annotate.c_str(), "r");
  if (pipe == nullptr) return counted;
  char buffer[1024];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    const std::string text = buffer;
    if (text.find(std::string(":") + inclusive_of + " ") == std::string::npos) continue;
    std::string digits;
    for (char c : text.substr(0, text.find('('))) if (c >= '0' && c <= '9') digits += c;
    counted.inside = std::atof(digits.c_str());
    break;
  }
  pclose(pipe);
  return counted;
}

// The child's side: --time-probe ROOT init|floor prints how long the first init (or GLib's
// load of the same file) of a freshly started process takes, in ns.
int time_probe(const char *root, const std::string &what) {
  res::set_config_root(root);
  res::set_log_sink([](int, const char *) {});
  const std::string path = res::paths().resolution_conf;
  const auto start = std::chrono::steady_clock::now();
  if (what == "init") libs_resolution_init();
  else load_key_file(path);
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  std::printf("%.0f\n", took.count());
  return 0;
}

// Median over freshly started processes of time_probe().
double fresh_process_ns(const std::string &what) {
  std::vector<double> times;
  for (int run = 0; run < 21; ++run)
    times.push_back(std::atof(child_output({"--time-probe", g_root, what}).c_str()));
  return median(times);
}

// Collects every run's time per iteration (ns), keeping the best of the repetitions (on a
// shared machine the best run is the one least disturbed by others), and every repetition's
// init ratio, of which the bar takes the median.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  std::vector<double> init_ratios;  // BM_InitBesideKeyFileLoad's "ratio" of each repetition
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      double t = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
      if (!ns.count(name) || t < ns[name]) ns[name] = t;
      auto ratio = run.counters.find("ratio");
      if (ratio != run.counters.end()) init_ratios.push_back(ratio->second);
    }
  }
};


struct Bar {
  std::string figure;
  double measured;
  double bar;
  bool at_most;  // true: measured must be <= bar; false: >=
};

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "--resident-probe")
    return resident_probe(argv[2], std::string(argv[3]) == "init");
  if (argc == 4 && std::string(argv[1]) == "--scaling-probe")
    return scaling_probe(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "--count-probe") return count_probe(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--time-probe") return time_probe(argv[2], argv[3]);
  set_up_device();
  const int threads = scaling_threads();
  // Five repetitions of each unless the command line says otherwise.
  std::vector<char *> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  bool given = false;
  for (char *a : args) given |= std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  if (!given) {
    args.insert(args.begin() + 1, repetitions);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  auto ns = [&](const char *name) { return collector.ns.count(name) ? collector.ns[name] : -1.0; };
  const double read = ns("BM_StatusCacheRead");
  double one = 0, many = 0, read_one = 0, read_many = 0;
  std::sscanf(child_output({"--scaling-probe", g_root, std::to_string(threads)}).c_str(),
              "%lf %lf %lf %lf", &one, &many, &read_one, &read_many);
  const double query_scaling = one > 0 ? many / (threads * one) : 0;
  const double read_scaling = read_one > 0 ? read_many / (threads * read_one) : 0;
  const long base_kib = child_resident_kib(false);
  const long init_kib = child_resident_kib(true);
  // Each class of configuration: its init and its floor (instructions).
  std::vector<std::pair<double, double>> class_ir;
  bool classes_counted = true;
  for (const ConfigurationClass &c : kClasses) {
    const Counted floor = callgrind_count(root_of(c), "floor");
    const Counted init = callgrind_count(root_of(c), "init", "sc_get_group");
    classes_counted &= floor.total > 0 && init.total > 0;
    class_ir.emplace_back(init.total - (c.without_reads ? init.inside : 0), floor.total);
  }
  // Per query: its instructions a call beyond the status-cache read it makes (-1: not counted).
  std::vector<double> own_ir;
  bool counted = classes_counted;
  for (const CountedQuery &query : kCountedQueryList) {
    const Counted c = callgrind_count(g_root, query.name, "sc_get_group");
    own_ir.push_back(c.total > 0 ? (c.total - c.inside) / kCountedQueries : -1);
    counted &= c.total > 0;
  }
  const double init_fresh_ns = fresh_process_ns("init");
  const double floor_fresh_ns = fresh_process_ns("floor");

  std::vector<Bar> bars = {
      {"init / key-file load (paired, median)", median(collector.init_ratios), 2.0, true},
      {"get_resolution_list_all / sc read", ns("BM_ListAll") / read, 1.25, true},
      {"get_max_resolution / sc read", ns("BM_MaxResolution") / read, 1.25, true},
      {"check_resolution(last) / sc read", ns("BM_CheckLastEntry") / read, 1.25, true},
      {"get_default_resolution / sc read", ns("BM_DefaultResolution") / read, 1.25, true},
      {"get_resolutions_string / sc read", ns("BM_ResolutionsString") / read, 3.0, true},
      {"scaling / the sc read's own scaling", read_scaling > 0 ? query_scaling / read_scaling : 0,
       0.75, false},
  };
  for (size_t i = 0; i < class_ir.size(); ++i)
    bars.push_back({std::string("init / floor, ") + kClasses[i].name,
                    counted ? class_ir[i].first / class_ir[i].second : -1, kClasses[i].goal, true});
  for (size_t i = 0; i < own_ir.size(); ++i)
    bars.push_back({std::string(kCountedQueryList[i].name) + " own instr", own_ir[i],
                    kCountedQueryList[i].goal, true});
  // A figure that could not be counted (no valgrind) holds no bar.
  const auto measured = [](double value) { return value >= 0; };

  std::printf("\n%-40s %12s\n", "figure", "value");
  std::printf("%-40s %10.0f ns\n", "sc_get_group(ACTIVE_SET)", read);
  std::printf("%-40s %10.1f us\n", "key-file load of resolution.conf", ns("BM_KeyFileLoadOnly") / 1e3);
  std::printf("%-40s %10.1f us\n", "initialization (largest configuration)", ns("BM_Init") / 1e3);
  for (const char *name : {"BM_ListAll", "BM_MaxResolution", "BM_CheckLastEntry",
                           "BM_DefaultResolution", "BM_ResolutionsString", "BM_Analytics",
                           "BM_MotionDetection"})
    std::printf("%-40s %10.0f ns\n", name + 3, ns(name));
  std::printf("%-40s %10.2f M/s (T=1)  %.2f M/s (T=%d), scaling %.2f\n",
              "get_max_resolution throughput", one / 1e6, many / 1e6, threads, query_scaling);
  std::printf("%-40s %10.2f M/s (T=1)  %.2f M/s (T=%d), scaling %.2f\n",
              "its status-cache read alone", read_one / 1e6, read_many / 1e6, threads,
              read_scaling);
  std::printf("%-40s %10s\n", "", "(scaling: T-thread / (T x 1-thread) throughput)");
  std::printf("%-40s %10ld KiB linked only, %ld KiB initialized (+%ld KiB)\n", "resident memory",
              base_kib, init_kib, init_kib - base_kib);
  std::printf("%-40s %10s\n", "", "(fresh processes; no bar: a figure to watch)");
  if (counted) {
    std::printf("%-40s %12s %12s %7s %6s\n", "init, instructions", "init", "floor", "ratio",
                "goal");
    for (size_t i = 0; i < class_ir.size(); ++i)
      std::printf("  %-38s %12.0f %12.0f %6.2fx <=%4.1fx\n", kClasses[i].name, class_ir[i].first,
                  class_ir[i].second, class_ir[i].first / class_ir[i].second, kClasses[i].goal);
    std::printf("%-40s %10s\n", "", "(floor: GLib's load of each key file init loads and");
    std::printf("%-40s %10s\n", "", " g_key_file_get_value() of each value it reads)");
    for (size_t i = 0; i < own_ir.size(); ++i)
      std::printf("%-52s %6.0f Ir  (goal <= %.0f)\n",
                  (std::string(kCountedQueryList[i].name) + " beyond its sc read").c_str(),
                  own_ir[i], kCountedQueryList[i].goal);
  } else {
    std::printf("%-40s %10s\n", "instruction counts", "not counted: valgrind did not run");
  }
  std::printf("%-40s %10.1f us  (GLib's load of the file: %.1f us)\n",
              "init in a fresh process (median of 21)", init_fresh_ns / 1e3, floor_fresh_ns / 1e3);

  std::printf("\n%-56s %9s %9s  %s\n", "bar", "measured", "limit", "holds");
  bool all = true;
  for (const Bar &b : bars) {
    bool holds = measured(b.measured) && (b.at_most ? b.measured <= b.bar : b.measured >= b.bar);
    all &= holds;
    std::printf("%-56s %9.2f %s%7.2f  %s\n", b.figure.c_str(), b.measured, b.at_most ? "<=" : ">=",
                b.bar, holds ? "yes" : "NO");
  }
  std::printf("%s\n", all ? "every bar holds" : "some bars do not hold");
  std::string command = "rm -rf '" + g_root + "'";
  if (std::system(command.c_str()) != 0) return 1;
  return 0;
}
