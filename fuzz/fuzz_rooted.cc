// SPDX-License-Identifier: MIT
// Lookups below a root folder (--root DIR) in a fuzzed tree of folders, files and links: the
// kernel's openat2(RESOLVE_IN_ROOT), the walk that stands in for it where the kernel has none,
// and the resolver that names the paths.
//
// Input: lines, each one entry of the tree or the path looked up (the last "?" line counts):
//   d NAME          a folder          f NAME     a file (its path is its contents)
//   l NAME TARGET   a link            ? PATH     the path to look up below the root
// NAME is below the root; folders on its way are made. Beside the root lies a file "outside"
// that no lookup may reach.
//
// Checked: the walk and the kernel open the same file or both fail (with the same error, but
// see ENAMETOOLONG below); what either
// opens is inside the tree, never "outside"; and the resolver's path opens that same file, or
// fails as they do.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/unique_fd.h"
#include "common/config_root.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxEntries = 24;

struct Opened {
  int fd;
  int error;
};

Opened opened(int fd) { return {fd, fd < 0 ? errno : 0}; }

bool same_file(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void make_entry(const std::string &root, std::string_view line) {
  if (line.size() < 3 || line[1] != ' ') return;
  std::string_view rest = line.substr(2);
  const size_t space = rest.find(' ');
  const std::string name(line[0] == 'l' ? rest.substr(0, space) : rest);
  if (name.empty() || name.find('\0') != std::string::npos) return;
  const fs::path at = fs::path(root) / fs::path(name).relative_path();
  // Nothing is made outside the root: a name whose folders climb out is left out.
  const std::string normal = at.lexically_normal().string();
  if (normal.compare(0, root.size() + 1, root + "/") != 0) return;
  std::error_code ignored;
  fs::create_directories(fs::path(normal).parent_path(), ignored);
  if (line[0] == 'd') {
    fs::create_directory(normal, ignored);
  } else if (line[0] == 'f') {
    const res::UniqueFd fd(open(normal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() >= 0 && write(fd.get(), name.data(), name.size()) < 0) return;
  } else if (line[0] == 'l' && space != std::string_view::npos) {
    const std::string target(rest.substr(space + 1));
    if (!target.empty() && target.find('\0') == std::string::npos)
      if (symlink(target.c_str(), normal.c_str()) != 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::setup_sandbox();
  fuzzsupport::write_file("outside", "outside");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string root = fuzzsupport::path("rooted");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directory(root, ignored);
  std::string_view input(reinterpret_cast<const char *>(data), size);
  std::string path = "/";
  for (size_t entries = 0; !input.empty() && entries < kMaxEntries; ++entries) {
    const size_t end = std::min(input.find('\n'), input.size());
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    if (line.size() >= 2 && line[0] == '?' && line[1] == ' ')
      path = std::string(line.substr(2));
    else
      make_entry(root, line);
  }
  // Paths as the device names its files: absolute, no NUL (an empty path is not one).
  if (path.empty() || path.find('\0') != std::string::npos || path.size() >= PATH_MAX / 2)
    return 0;

  const res::UniqueFd top(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  FUZZ_CHECK(top.get() >= 0);
  const Opened kernel = opened(res::open_below_root(root.c_str(), path.c_str(), O_RDONLY));
  const res::UniqueFd kernel_fd(kernel.fd);
  const Opened walk = opened(res::walk_below_root(top.get(), path.c_str(), O_RDONLY));
  const res::UniqueFd walk_fd(walk.fd);
  FUZZ_CHECK((kernel.fd >= 0) == (walk.fd >= 0));
  // The walk, like the resolver, keeps what is left to walk as one path of at most PATH_MAX
  // bytes, where the kernel keeps each link's target apart: links whose targets pile up
  // (which loop, as a rule) can fail the walk with ENAMETOOLONG where the kernel gives ELOOP.
  FUZZ_CHECK(kernel.error == walk.error || walk.error == ENAMETOOLONG);
  if (walk.fd >= 0) {
    FUZZ_CHECK(same_file(kernel.fd, walk.fd));
    const res::UniqueFd outside(open(fuzzsupport::path("outside").c_str(), O_RDONLY | O_CLOEXEC));
    FUZZ_CHECK(!same_file(walk.fd, outside.get()));
  }

  char resolved[PATH_MAX];
  if (!res::resolve_below_root(root.c_str(), path.c_str(), resolved, sizeof resolved)) {
    FUZZ_CHECK(walk.fd < 0);
    return 0;
  }
  const res::UniqueFd by_name(open(resolved, O_RDONLY | O_CLOEXEC));
  FUZZ_CHECK((by_name.get() >= 0) == (walk.fd >= 0));
  if (walk.fd >= 0) FUZZ_CHECK(same_file(by_name.get(), walk.fd));
  return 0;
}
