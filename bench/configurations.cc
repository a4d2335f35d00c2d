// SPDX-License-Identifier: MIT
#include "configurations.h"

#include <glib.h>

#include <fstream>

#include "catalogue/catalogue.h"

namespace bench {

void write_file(const std::string &path, const std::string &text) {
  std::string dir = path.substr(0, path.rfind('/'));
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string largest_configuration() {
  std::string text =
      "[ResolutionSet]\nIndexingMode=None\nNumberOfResolutionSets=9\n"
      "MultiCaptureModesSupported=true\n";
  for (int set = 1; set <= 9; ++set) {
    std::string visible, hidden, defaults;
    for (int mode = 0; mode < kLargestModes; ++mode) {
      if (mode) {
        visible += ';';
        hidden += ';';
        defaults += ';';
      }
      std::string v, h;
      for (int row = 0; row < res::kCatalogueRows; ++row) {
        std::string &into = (row + mode + set) % 2 ? h : v;
        if (!into.empty()) into += ',';
        into += res::resolution_catalogue[row].name;
      }
      visible += v;
      hidden += h;
      defaults += "1280x720";
    }
    text += "\n[ResolutionSet" + std::to_string(set) + "]\nName=Set " + std::to_string(set) +
            "\nDefault=" + defaults + "\nResolutions=" + visible +
            "\nHiddenResolutions=" + hidden + "\n";
  }
  return text;
}

std::string repeated_modes_configuration() {
  std::string text =
      "[ResolutionSet]\nIndexingMode=None\nNumberOfResolutionSets=9\n"
      "MultiCaptureModesSupported=true\n";
  const std::string repeats(kRepeatedModes - 1, ';');
  for (int set = 1; set <= 9; ++set) {
    std::string names;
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

}  // namespace bench
