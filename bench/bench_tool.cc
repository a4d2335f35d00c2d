// SPDX-License-Identifier: MIT
// What resolutionctl's diff, check and report cost on large trees, beside what the library's
// own initialization costs on the same tree: the peak memory (the maximum resident set of the
// child process, from wait4) and the time of each. Each tree is made at two sizes, the second
// twice the first, so that the time of each subcommand is a ratio within this run: twice the
// tree should take twice the time (4x would be quadratic). The library's init is
// footprint_probe ROOT measure 1 (init and one list query in a C process). An argument names
// another resolutionctl to measure instead of this build's (an older one, to compare).
//
// Goals: peak memory within 4x of the library's init; time linear in the tree.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "configurations.h"

// Built without the tool (RESOLUTION_BUILD_TOOLS off) there is nothing to measure.
#ifndef RESOLUTIONCTL_PATH
#define RESOLUTIONCTL_PATH ""
#endif

namespace {

std::string g_bin;   // folder of this program and of footprint_probe
std::string g_tool;  // the resolutionctl measured
bool g_failed = false;

struct Cost {
  double seconds = 0;
  long peak_kib = 0;  // maximum resident set
};

// Runs args in a fresh process (output to /dev/null, the tree's own status cache), and
// returns its time and peak memory; an exit status above `worst_status` fails the run.
Cost run(const std::string &root, const std::vector<std::string> &args, int worst_status) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    bench::exec_in_tree(root, args);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Cost cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.peak_kib = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) > worst_status) {
    std::fprintf(stderr, "failed (status %d): %s %s\n", status, args[0].c_str(),
                 args.size() > 1 ? args.back().c_str() : "");
    g_failed = true;
  }
  return cost;
}

// The least time and peak of three runs: the machine may be shared.
Cost least_of_three(const std::string &root, const std::vector<std::string> &args,
                    int worst_status) {
  Cost least = run(root, args, worst_status);
  for (int i = 0; i < 2; ++i) {
    const Cost c = run(root, args, worst_status);
    least.seconds = std::min(least.seconds, c.seconds);
    least.peak_kib = std::min(least.peak_kib, c.peak_kib);
  }
  return least;
}

std::string joined(const std::string &item, int count, char separator) {
  std::string text;
  for (int i = 0; i < count; ++i) (text += i ? std::string(1, separator) : "") += item;
  return text;
}

// A tree of one or nine sets, each with the given strings, below root.
void write_tree(const std::string &root, int sets, const std::string &set_body) {
  std::string conf = "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=" +
                     std::to_string(sets) + "\nMultiCaptureModesSupported=true\n";
  for (int s = 1; s <= sets; ++s)
    conf += "[ResolutionSet" + std::to_string(s) + "]\nName=Set " + std::to_string(s) + "\n" +
            set_body;
  bench::write_file(root + "/usr/share/resolutions/resolution.conf", conf);
  bench::write_file(root + "/etc/sysconfig/le-framework.conf",
                    "[Imaging]\nNumberOfImageSources=2\n");
}

const char *const kVisible =
    "3840x2160,2560x1440,1920x1080,1280x720,1024x576,800x448,640x360,480x270,320x180,"
    "2592x1944,2048x1536,1600x1200,1280x960,1024x768,800x600,640x480,320x240,3840x1080,"
    "2560x720,1280x360,640x180";
const char *const kHidden = "2688x1520,2304x1296,960x540,2560x1920,1920x1440,480x360";

// Nine sets of `modes` capture modes, each of the same 21 visible and 6 hidden names: what
// diff compares against the example device.
void many_lists(const std::string &root, int modes) {
  write_tree(root, 9, "Default=" + joined("1920x1080", modes, ';') + "\nResolutions=" +
                          joined(kVisible, modes, ';') + "\nHiddenResolutions=" +
                          joined(kHidden, modes, ';') + "\n");
}

// One set with `keys` keys that nothing reads.
void unknown_keys(const std::string &root, int keys) {
  std::string body = "Default=1920x1080\nResolutions=1920x1080\nHiddenResolutions=\n";
  for (int i = 0; i < keys; ++i) body += "Key" + std::to_string(i) + "=1\n";
  write_tree(root, 1, body);
}

// One set that names `names` distinct unknown names of 63 characters.
void unknown_names(const std::string &root, int names) {
  std::string list = "1920x1080";
  for (int i = 0; i < names; ++i) {
    const std::string number = std::to_string(i);
    (list += ',') += number + std::string(63 - number.size(), 'n');
  }
  write_tree(root, 1, "Default=1920x1080\nResolutions=" + list + "\nHiddenResolutions=\n");
}

// One set of `modes` capture modes of two entries each.
void capture_modes(const std::string &root, int modes) {
  write_tree(root, 1, "Default=" + joined("1280x720", modes, ';') + "\nResolutions=" +
                          joined("1280x720,640x360", modes, ';') + "\nHiddenResolutions=" +
                          joined("", modes, ';') + "\n");
}

struct Tree {
  const char *name;
  void (*make)(const std::string &root, int size);
  int size;  // the smaller of the two sizes
};

struct Subcommand {
  const char *name;
  std::vector<std::string> args;  // after resolutionctl -q [--json], the tree added
  bool diff;                      // the tree is diff's second, the example device its first
};

// Prints one subcommand's figures on one tree at both sizes; false when a goal is missed.
bool measure(const std::string &tree_name, const std::string &small, const std::string &large,
             const Cost &init_large, const Subcommand &sub, bool json) {
  const auto args_for = [&](const std::string &root) {
    std::vector<std::string> args = {g_tool, "-q"};
    if (json) args.push_back("--json");
    if (sub.diff) {
      args.insert(args.end(), {"diff", DATA_DIR, root});
    } else {
      args.insert(args.end(), {"--root", root});
      args.insert(args.end(), sub.args.begin(), sub.args.end());
    }
    if (std::string(sub.name) == "report") args.insert(args.end(), {"--output", root + "/page.html"});
    return args;
  };
  const Cost a = least_of_three(small, args_for(small), 1);
  const Cost b = least_of_three(large, args_for(large), 1);
  const double memory = static_cast<double>(b.peak_kib) / static_cast<double>(init_large.peak_kib);
  const double growth = b.seconds / std::max(a.seconds, 1e-3);
  const bool holds = memory <= 4.0 && growth <= 2.8;
  std::printf("%-14s %-13s %8ld KiB %5.2fx init %7.3f s %6.1fx init  2x tree: %4.2fx time  %s\n",
              tree_name.c_str(), (std::string(sub.name) + (json ? " --json" : "")).c_str(),
              b.peak_kib, memory, b.seconds, b.seconds / std::max(init_large.seconds, 1e-3),
              growth, holds ? "yes" : "NO");
  return holds;
}

}  // namespace

// bench_tool [RESOLUTIONCTL]: the tool of this build, or another (an older build, to compare).
int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured
  g_tool = argc > 1 ? argv[1] : RESOLUTIONCTL_PATH;
  if (g_tool.empty()) {
    std::printf("bench_tool: built without resolutionctl, nothing measured\n");
    return 0;
  }
  const std::string self = argv[0];
  g_bin = self.substr(0, self.rfind('/'));
  char root_template[] = "/tmp/bench_tool_XXXXXX";
  if (!mkdtemp(root_template)) return 1;
  const std::string root = root_template;
  const Tree trees[] = {{"lists", many_lists, 2000},
                        {"unknown keys", unknown_keys, 350000},
                        {"unknown names", unknown_names, 100000},
                        {"capture modes", capture_modes, 250000}};
  const Subcommand subcommands[] = {
      {"diff", {}, true}, {"check", {"check"}, false}, {"report", {"report"}, false}};
  std::printf("goal: peak memory within 4x of the library's init; time linear in the tree\n"
              "(figures of the larger tree; '2x tree' is the time of twice the tree over the "
              "time of the tree, 2 when linear, at most 2.8 holds)\n\n");
  bool all = true;
  for (const Tree &tree : trees) {
    const std::string small = root + "/small", large = root + "/large";
    tree.make(small, tree.size);
    tree.make(large, 2 * tree.size);
    const std::vector<std::string> probe = {g_bin + "/footprint_probe", "", "measure", "1"};
    std::vector<std::string> at_large = probe;
    at_large[1] = large;
    const Cost init_large = least_of_three(large, at_large, 0);
    std::printf("%-14s %-13s %8ld KiB            %7.3f s\n", tree.name, "library init",
                init_large.peak_kib, init_large.seconds);
    for (const Subcommand &sub : subcommands)
      for (const bool json : {false, true})
        all &= measure(tree.name, small, large, init_large, sub, json);
    const std::string clean = "rm -rf '" + small + "' '" + large + "'";
    if (std::system(clean.c_str()) != 0) g_failed = true;
  }
  if (g_failed)
    std::printf("a run failed: the figures above are not measurements\n");
  else
    std::printf("%s\n", all ? "every goal of the tool holds" : "some goals of the tool do not hold");
  const std::string command = "rm -rf '" + root + "'";
  return std::system(command.c_str()) == 0 && !g_failed ? 0 : 1;
}
