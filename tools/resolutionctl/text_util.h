// SPDX-License-Identifier: MIT
// Helpers that the subcommands share with the linter (check/): reading a configuration file
// with a size cap, and the edit distance behind "did you mean" suggestions.
#pragma once

#include <cstddef>
#include <string>

#include "account/provision_account.h"

namespace ctl {

// Reads at most `cap` bytes of a configuration file (a path of core::config_paths(), opened
// as the library opens it) into *bytes; *complete is false when the file is
// longer. False with *error set (strerror text) and *error_code (errno) when it cannot be
// read. A file that is not a regular file (a FIFO, a device) is never read: it fails with
// kNotRegular and *error saying what it is.
constexpr int kNotRegular = -1;
bool read_capped(const char *path, size_t cap, std::string *bytes, bool *complete,
                 std::string *error, int *error_code);

// What a file that is neither a regular file nor a folder is: "a FIFO", "a socket" ...
std::string special_file_kind(unsigned mode);

// Why provisioning did not read sets.conf, in the terms of read_capped(): false with *code
// and *error set as it sets them; true when it was read.
bool sets_conf_was_read(const res::SetsConfAccount &sets_conf, int *code, std::string *error);

// Case-insensitive edit distance (each insertion, deletion or substitution costs 1).
size_t edit_distance(const std::string &a, const std::string &b);

}  // namespace ctl
