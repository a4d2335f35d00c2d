// SPDX-License-Identifier: MIT
#include "configurations.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "catalogue/catalogue.h"

namespace bench {

// Meant for a child just after fork. args[0] must be a path, since execv does not search PATH, and
// the environment changes stay in this process and the program it becomes.
void exec_in_tree(const std::string &root, const std::vector<std::string> &args) {
  if (!root.empty()) {
    setenv("STATUSCACHE_DIR", (root + "/statuscache").c_str(), 1);
    setenv("BOOTBLOCK_FILE", (root + "/bootblock.conf").c_str(), 1);
  }
  // These pointers borrow from args, which outlives them because execv replaces the process; execv
  // needs the closing null.
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from the
  // parent, and 127 exceeds the worst status that bench_tool accepts.
  _exit(127);
}

void write_file(const std::string &path, const std::string &text) {
  // The folder is everything before the last slash, so path must contain one.
  std::string dir = path.substr(0, path.rfind('/'));
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string repeated_modes_configuration() {
  std::string text =
      "[ResolutionSet]\nIndexingMode=None\nNumberOfResolutionSets=9\n"
      "MultiCaptureModesSupported=true\n";
  // 1023 separators delimit 1024 items, so a string made of them alone holds 1024 empty items.
  const std::string repeats(kRepeatedModes - 1, ';');
  for (int set = 1; set <= 9; ++set) {
    std::string names;
    // Set 1 names rows 1 to 20 and set 9 rows 9 to 28, so the catalogue needs at least 29 rows.
    // The default, row set + 1, is the second name of its set.
    for (int row = set; row < set + 20; ++row) {
      if (!names.empty()) names += ',';
      names += res::resolution_catalogue[row].name;
    }
    text += "\n[ResolutionSet" + std::to_string(set) + "]\nName=Set " + std::to_string(set) +
            "\nDefault=" + res::resolution_catalogue[set + 1].name + repeats +
            "\nResolutions=" + names + repeats + "\nHiddenResolutions=" + repeats + "\n";
  }
  return text;
}

namespace {

// Nine sets; item(set, mode, &visible, &hidden, &default_name) gives each capture mode's items.
template <typename Item>
std::string nine_sets(int modes, Item item) {
  std::string text =
      "[ResolutionSet]\nIndexingMode=None\nNumberOfResolutionSets=9\n"
      "MultiCaptureModesSupported=true\n";
  for (int set = 1; set <= 9; ++set) {
    std::string visible, hidden, defaults;
    for (int mode = 0; mode < modes; ++mode) {
      // Separators go in before the item, so even a mode that adds nothing keeps its place in all
      // three strings.
      if (mode) {
        visible += ';';
        hidden += ';';
        defaults += ';';
      }
      item(set, mode, &visible, &hidden, &defaults);
    }
    text += "\n[ResolutionSet" + std::to_string(set) + "]\nName=Set " + std::to_string(set) +
            "\nDefault=" + defaults + "\nResolutions=" + visible +
            "\nHiddenResolutions=" + hidden + "\n";
  }
  return text;
}

void add_name(std::string *into, int row) {
  // An empty string or a trailing ';' means a new item starts, which takes no comma.
  if (!into->empty() && into->back() != ';') *into += ',';
  *into += res::resolution_catalogue[row].name;
}

}  // namespace

std::string largest_configuration() {
  return nine_sets(kLargestModes, [](int set, int mode, std::string *visible,
                                     std::string *hidden, std::string *defaults) {
    // Set 1, mode 0 hides the even rows; the next mode or set swaps the halves.
    for (int row = 0; row < res::kCatalogueRows; ++row)
      add_name((row + mode + set) % 2 ? hidden : visible, row);
    *defaults += "1280x720";
  });
}

std::string distinct_items_configuration() {
  return nine_sets(kLargestModes, [](int set, int mode, std::string *visible,
                                     std::string *hidden, std::string *defaults) {
    // Item k of 36 hides the rows whose (7 row + k) mod 36 is below 18: every k its own half.
    const int k = (set - 1) * kLargestModes + mode;
    // 7 and 36 share no factor, so 36 consecutive rows give each remainder once and 18 are hidden.
    // With k = 0, row 2 (14) is hidden and row 3 (21) visible.
    for (int row = 0; row < res::kCatalogueRows; ++row)
      add_name((row * 7 + k) % 36 < 18 ? hidden : visible, row);
    *defaults += "1280x720";
  });
}

std::string distinct_modes_configuration() {
  return nine_sets(kRepeatedModes, [](int set, int mode, std::string *visible, std::string *,
                                      std::string *defaults) {
    // Rows a, a + b, a + 2b, ... (mod the catalogue): another (a, b) for every mode of a set,
    // and another b for every set.
    const int a = mode % res::kCatalogueRows;
    const int b = 1 + mode / res::kCatalogueRows + 4 * (set - 1);
    // Set 1, mode 0 takes rows 0, 1, 2 and so on; set 2, mode 0 steps by 5. The default is row a,
    // the first name, so it is always visible.
    for (int j = 0; j < 20; ++j) add_name(visible, (a + j * b) % res::kCatalogueRows);
    *defaults += res::resolution_catalogue[a].name;
  });
}

std::string indexing_configuration() {
  return "[ResolutionSet]\nIndexingMode=Resolution\n";
}

void indexed_maximum(int source, int *width, int *height) {
  // source must not be negative, or the remainder would index before the table. Source 8 gives
  // 2592x1944.
  static const int kMaxima[kIndexedMaxima][2] = {{3840, 2160}, {2592, 1944}, {2560, 1440},
                                                 {2048, 1536}, {1920, 1080}, {1280, 960},
                                                 {1280, 720}};
  *width = kMaxima[source % kIndexedMaxima][0];
  *height = kMaxima[source % kIndexedMaxima][1];
}

}  // namespace bench
