// SPDX-License-Identifier: MIT
// What every process of the device pays privately for the library, beside the goals for it:
// the Private_Dirty of a C process that links the library, what initialization and one list
// query add to it (the example device in data/ and the largest configuration), and the peak
// stack of initialization beyond GLib's own load of the same file. Every figure is the least
// of three freshly started processes of footprint_probe (see footprint_probe.c for how they
// link the library); on a shared machine memory figures do not depend on load.
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "configurations.h"

namespace {

constexpr int kRuns = 3;
std::string g_bin;  // folder of this program and of the probes

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs one probe in a fresh process with the root's private status cache and hardware
// identity; returns whether it succeeded and stores the numbers it printed.
bool run_probe(const std::string &root, const std::vector<std::string> &args,
               std::vector<long> *numbers) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    bench::exec_in_tree(root, args);
  }
  close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  numbers->clear();
  std::istringstream in(out);
  long value;
  while (in >> value) numbers->push_back(value);
  return true;
}

bool g_failed = false;  // a probe failed: no figure of this run can be trusted

// Each number the probe prints, least of kRuns fresh runs (LONG_MAX when a run failed).
std::vector<long> least_of_runs(const std::string &root, const std::vector<std::string> &args) {
  std::vector<long> least;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<long> numbers;
    if (!run_probe(root, args, &numbers) || numbers.empty()) {
      g_failed = true;
      return std::vector<long>(8, LONG_MAX);
    }
    if (least.empty()) least = numbers;
    for (size_t i = 0; i < least.size() && i < numbers.size(); ++i)
      least[i] = std::min(least[i], numbers[i]);
  }
  return least;
}

struct Device {
  std::string root;
  int channels;
};

Device example_device(const std::string &root, const std::string &data) {
  for (const char *file : {"/usr/share/resolutions/resolution.conf",
                           "/usr/share/resolutions/maxresolution.conf",
                           "/usr/share/resolutions/sets.conf", "/etc/sysconfig/le-framework.conf",
                           "/bootblock.conf"})
    bench::write_file(root + file, read_file(data + file));
  return {root, 2};
}

Device largest_device(const std::string &root, const std::string &data) {
  bench::write_file(root + "/usr/share/resolutions/resolution.conf",
                    bench::largest_configuration());
  bench::write_file(root + "/etc/sysconfig/le-framework.conf",
                    "[Imaging]\nNumberOfImageSources=" + std::to_string(bench::kLargestModes) + "\n");
  bench::write_file(root + "/bootblock.conf", read_file(data + "/bootblock.conf"));
  return {root, bench::kLargestModes};
}

// Nine sets of a thousand capture modes, all but the first repeating it.
Device repeated_modes_device(const std::string &root, const std::string &data) {
  bench::write_file(root + "/usr/share/resolutions/resolution.conf",
                    bench::repeated_modes_configuration());
  bench::write_file(root + "/etc/sysconfig/le-framework.conf",
                    "[Imaging]\nNumberOfImageSources=" + std::to_string(bench::kLargestModes) + "\n");
  bench::write_file(root + "/bootblock.conf", read_file(data + "/bootblock.conf"));
  return {root, bench::kLargestModes};
}

struct Initialized {
  long before_kib = LONG_MAX;
  long after_kib = LONG_MAX;
  long list_bytes = LONG_MAX;
  long added_kib() const { return after_kib - before_kib; }
};

Initialized measure(const Device &device) {
  const std::string probe = g_bin + "/footprint_probe";
  std::vector<long> r;
  if (!run_probe(device.root, {probe, device.root, "provision", std::to_string(device.channels)},
                 &r)) {
    g_failed = true;
    return {};
  }
  // The status cache's file was just written: until written back, its pages would count as
  // the Private_Dirty of the one process that maps them (see main()). On a device they are
  // page cache that every process shares.
  sync();
  // The least "before" and the least "after" may come from different runs; the least "added"
  // is taken run by run instead.
  Initialized best;
  for (int run = 0; run < kRuns; ++run) {
    if (!run_probe(device.root, {probe, device.root, "measure", std::to_string(device.channels)},
                   &r) ||
        r.size() < 3) {
      g_failed = true;
      return {};
    }
    if (r[1] - r[0] < best.after_kib - best.before_kib || best.before_kib == LONG_MAX)
      best = {r[0], r[1], r[2]};
  }
  return best;
}

// Private_Dirty (KiB) at each step of `footprint_probe ROOT steps` (see footprint_probe.c),
// from the fresh process whose steps added least in all.
struct Steps {
  long before = LONG_MAX, after_read = 0, after_glib = 0, after_init = 0;
  long read() const { return after_read - before; }
  long glib() const { return after_glib - after_read; }
  long library() const { return after_init - after_glib; }
};

Steps measure_steps(const Device &device) {
  Steps best;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<long> r;
    if (!run_probe(device.root, {g_bin + "/footprint_probe", device.root, "steps"}, &r) ||
        r.size() < 4) {
      g_failed = true;
      return {};
    }
    if (best.before == LONG_MAX || r[3] - r[0] < best.after_init - best.before)
      best = {r[0], r[1], r[2], r[3]};
  }
  return best;
}

struct Goal {
  std::string figure;
  double measured;
  double limit;
  const char *unit;
};

}  // namespace

int main(int argc, char **argv) {
  (void)argc;
  std::string self = argv[0];
  g_bin = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
  const std::string data = DATA_DIR;
  char pattern[] = "/tmp/resolution-footprint-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = pattern;

  // Pages of a file written moments ago are dirty in the page cache until written back, and
  // smaps counts them as the process's Private_Dirty: the freshly built libraries would be
  // charged for their text. Written back, they are shared clean pages, as on a device.
  sync();

  const Device example = example_device(root + "/example", data);
  const Device largest = largest_device(root + "/largest", data);
  const Device repeated = repeated_modes_device(root + "/repeated", data);

  const long glib_kib = least_of_runs("", {g_bin + "/footprint_glib", "linked"})[0];
  const long glib_cxx_kib = least_of_runs("", {g_bin + "/footprint_glib_cxx", "linked"})[0];
  const long linked_kib = least_of_runs("", {g_bin + "/footprint_linked", "linked"})[0];
  const long platform_kib = least_of_runs("", {g_bin + "/footprint_platform", "linked"})[0];
  const long probe_linked_kib = least_of_runs("", {g_bin + "/footprint_probe", "linked"})[0];
  const Initialized on_example = measure(example);
  const Initialized on_largest = measure(largest);
  const Initialized on_repeated = measure(repeated);
  const Steps example_steps = measure_steps(example);
  const Steps largest_steps = measure_steps(largest);
  const std::string probe = g_bin + "/footprint_probe";
  const long init_stack = least_of_runs(example.root, {probe, example.root, "stack", "init"})[0];
  const long glib_stack = least_of_runs(example.root, {probe, example.root, "stack", "glib"})[0];
  const long largest_init_stack =
      least_of_runs(largest.root, {probe, largest.root, "stack", "init"})[0];
  const long largest_glib_stack =
      least_of_runs(largest.root, {probe, largest.root, "stack", "glib"})[0];

  std::printf("Private dirty memory of a C process (KiB; least of %d fresh processes)\n", kRuns);
  std::printf("  %-52s %7ld\n", "linking only GLib", glib_kib);
  std::printf("  %-52s %7ld  (+%ld: what the C++ runtime costs a C process)\n",
              "linking GLib, libstdc++.so.6 and libgcc_s.so.1", glib_cxx_kib,
              glib_cxx_kib - glib_kib);
  std::printf("  %-52s %7ld  (+%ld: what the platform libraries cost)\n",
              "linking GLib and the platform libraries", platform_kib, platform_kib - glib_kib);
  std::printf("  %-52s %7ld  (+%ld: the library's own)\n",
              "linking libresolution.so.0, before init", linked_kib, linked_kib - platform_kib);
  std::printf("  %-52s %7ld\n", "  the probe's copy of the library, before init", probe_linked_kib);
  std::printf("  %-52s %7ld  (%ld -> %ld in the probe)\n", "added by init + one list, example device",
              on_example.added_kib(), on_example.before_kib, on_example.after_kib);
  const auto print_steps = [](const Steps &s) {
    std::printf("  %-52s %7s  (in steps: first status-cache read +%ld; GLib loading the same\n"
                "  %-52s %7s   key files +%ld, then init + one list +%ld)\n",
                "", "", s.read(), "", "", s.glib(), s.library());
  };
  print_steps(example_steps);
  std::printf("  %-52s %7ld\n", "initialized process, example device",
              linked_kib + on_example.added_kib());
  std::printf("  %-52s %7ld  (%ld -> %ld in the probe)\n", "added by init + one list, largest",
              on_largest.added_kib(), on_largest.before_kib, on_largest.after_kib);
  print_steps(largest_steps);
  std::printf("  %-52s %7ld\n", "initialized process, largest",
              linked_kib + on_largest.added_kib());
  std::printf("  %-52s %7ld bytes\n", "entries of every list, largest (incl. terminators)",
              on_largest.list_bytes);
  std::printf("  %-52s %7ld  (%ld -> %ld in the probe; %zu bytes of resolution.conf)\n",
              "added by init + one list, repeated capture modes", on_repeated.added_kib(),
              on_repeated.before_kib, on_repeated.after_kib,
              bench::repeated_modes_configuration().size());
  std::printf("Peak stack on a fresh thread (bytes)\n");
  std::printf("  %-52s %7ld / %ld\n", "init + one list / GLib load, example device", init_stack,
              glib_stack);
  std::printf("  %-52s %7ld / %ld\n", "init + one list / GLib load, largest", largest_init_stack,
              largest_glib_stack);

  const double stack_beyond = static_cast<double>(std::max(init_stack - glib_stack,
                                                           largest_init_stack - largest_glib_stack));
  const std::vector<Goal> goals = {
      {"initialized process, example device", static_cast<double>(linked_kib + on_example.added_kib()),
       260, "KiB"},
      {"added by init, example device", static_cast<double>(on_example.added_kib()), 32, "KiB"},
      // With the status-cache stand-in as the device's library: the library's own reader
      // of plain key files leaves GLib's first use of key files out of init.
      {"initialized, example, stand-in", static_cast<double>(linked_kib + on_example.added_kib()),
       180, "KiB"},
      {"added by init, example, stand-in", static_cast<double>(on_example.added_kib()), 8, "KiB"},
      {"added by init / entry bytes, largest",
       on_largest.added_kib() * 1024.0 / static_cast<double>(on_largest.list_bytes), 1.3, "x"},
      {"peak init stack beyond GLib's load", stack_beyond / 1024.0, 8, "KiB"},
      {"added by init, repeated capture modes", static_cast<double>(on_repeated.added_kib()),
       1024, "KiB"},
  };
  std::printf("\n%-40s %10s %10s  %s\n", "goal", "measured", "limit", "holds");
  bool all = true;
  for (const Goal &g : goals) {
    bool holds = g.measured <= g.limit;
    all &= holds;
    std::printf("%-40s %10.2f <=%8.2f %-3s  %s\n", g.figure.c_str(), g.measured, g.limit, g.unit,
                holds ? "yes" : "NO");
  }
  if (g_failed)
    std::printf("a probe failed: the figures above are not measurements\n");
  else
    std::printf("%s\n", all ? "every footprint goal holds" : "some footprint goals do not hold");
  std::string command = "rm -rf '" + root + "'";
  return std::system(command.c_str()) == 0 && !g_failed ? 0 : 1;
}
