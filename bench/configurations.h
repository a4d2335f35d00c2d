// SPDX-License-Identifier: MIT
// Configurations the benchmarks load, written into a private root folder.
#pragma once

#include <string>

namespace bench {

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

}  // namespace bench
