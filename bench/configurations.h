// SPDX-License-Identifier: MIT
// Configurations the benchmarks load, written into a private root folder.
#pragma once

#include <string>
#include <vector>

namespace bench {

// In a child process: points the stand-ins at root's status cache and bootblock file (when
// root is not empty) and runs args[0] with args; never returns.
[[noreturn]] void exec_in_tree(const std::string &root, const std::vector<std::string> &args);

// Writes text to path, creating the folders on the way.
void write_file(const std::string &path, const std::string &text);

// resolution.conf of the largest configuration: nine sets of four capture modes; every mode
// names every catalogue row, half of them visible and half hidden.
std::string largest_configuration();

// Number of capture modes (and image sources) of largest_configuration().
constexpr int kLargestModes = 4;

// resolution.conf of nine sets of kRepeatedModes capture modes each: 20 names in the first
// item of each string, every later item empty (it repeats the first), about 30 KB.
std::string repeated_modes_configuration();

constexpr int kRepeatedModes = 1024;

// resolution.conf of nine sets of kLargestModes capture modes whose every item differs from
// every other: each names every catalogue row, split into visible and hidden its own way.
std::string distinct_items_configuration();

// resolution.conf of nine sets of kRepeatedModes capture modes, each of 20 names of its own.
std::string distinct_modes_configuration();

// Indexing mode: resolution.conf, and the maximum size of each of kIndexedSources image
// sources, cycling through kIndexedMaxima sizes that maxresolution.conf of data/ names, so
// that no two neighbouring sources share one.
std::string indexing_configuration();
constexpr int kIndexedSources = 1024;
constexpr int kIndexedMaxima = 7;
void indexed_maximum(int source, int *width, int *height);

}  // namespace bench
