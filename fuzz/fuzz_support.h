// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: one private folder per fuzzer process that holds the
// configuration tree, the status cache and the bootblock file, plus small file helpers.
//
// Every target calls setup_sandbox() from LLVMFuzzerInitialize. Inside the folder:
//   usr/share/resolutions/{resolution,maxresolution,sets}.conf
//   etc/sysconfig/le-framework.conf
//   bootblock.conf                      (BOOTBLOCK_FILE)
//   statuscache/                        (STATUSCACHE_DIR)
// The folder is removed when the process exits normally.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Ends the run as a crash that libFuzzer reports, with the broken invariant on stderr.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) fuzzsupport::check_failed(#condition, __FILE__, __LINE__);     \
  } while (0)

namespace fuzzsupport {

[[noreturn]] void check_failed(const char *condition, const char *file, int line);

// Creates the private folder, points the library's configuration root, STATUSCACHE_DIR and
// BOOTBLOCK_FILE into it and silences the library's logging (FUZZ_LOG set in the
// environment prints it to stderr instead).
void setup_sandbox();

// The private folder (no trailing '/').
const std::string &root();
// root() + "/" + relative.
std::string path(std::string_view relative);

// Replaces the file root()/relative with exactly these bytes.
void write_file(std::string_view relative, std::string_view bytes);
// Removes root()/relative when it exists.
void remove_file(std::string_view relative);
// True when root()/relative exists (any kind of file).
bool exists(std::string_view relative);

// Names in the folder root()/relative, sorted, without "." and "..". Empty when it is
// missing.
std::vector<std::string> list_folder(std::string_view relative);

// The input cut at the lines that read "--8<--" (the bytes "\n--8<--\n") into at most `most`
// sections; the last holds the rest.
std::vector<std::string_view> sections(std::string_view input, size_t most);

}  // namespace fuzzsupport
