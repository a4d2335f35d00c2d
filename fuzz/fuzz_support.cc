// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/log.h"
#include "common/paths.h"
#include "base/unique_fd.h"

namespace fuzzsupport {
namespace {

// Builds a throwaway folder tree for a fuzz process, points the library's configuration root and
// environment variables into it, and offers file helpers that resolve names below it. The shared
// state is this string: it stays empty until setup_sandbox() has made the folder, and path() would
// then yield names directly under "/", so setup must come before any helper. System call failures
// in setup and file writes abort the process.
std::string g_root;

void discard_log(int, const char *) {}

// With FUZZ_LOG set, the library's messages go to stderr: for looking at one input.
void print_log(int priority, const char *message) {
  std::fprintf(stderr, "log<%d>: %s\n", priority, message);
}

struct DirClose {
  void operator()(DIR *dir) const noexcept { closedir(dir); }
};

// Prints errno, so call it straight after the failing call, before anything else can overwrite it.
[[noreturn]] void fatal(const char *what, const std::string &where) {
  std::fprintf(stderr, "fuzz sandbox: %s %s: %s\n", what, where.c_str(), std::strerror(errno));
  std::abort();
}

void make_folder(const std::string &dir) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) fatal("cannot create", dir);
}

// Returns 0 even when the removal fails, because any other value would stop the nftw() walk.
int remove_entry(const char *entry, const struct stat *, int, struct FTW *) {
  std::remove(entry);
  return 0;
}

void remove_sandbox() {
  // FTW_DEPTH visits a folder after its contents, since only an empty folder can be removed;
  // FTW_PHYS keeps the walk from following symbolic links out of the tree.
  if (!g_root.empty()) nftw(g_root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void check_failed(const char *condition, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

void setup_sandbox() {
  if (!g_root.empty()) return;
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/resolution-fuzz-XXXXXX";
  // mkdtemp() replaces the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) fatal("cannot create", pattern);
  g_root = buffer.data();
  // Handlers registered here do not run on abort(), so a failed check leaves the folder on disk.
  std::atexit(remove_sandbox);

  // Parents come before their children, as mkdir() creates one level only.
  for (const char *dir : {"/usr", "/usr/share", "/usr/share/resolutions", "/etc",
                          "/etc/sysconfig"}) {
    make_folder(g_root + dir);
  }
  res::set_config_root(g_root.c_str());
  setenv("STATUSCACHE_DIR", path("statuscache").c_str(), 1);
  setenv("BOOTBLOCK_FILE", path("bootblock.conf").c_str(), 1);
  res::set_log_sink(std::getenv("FUZZ_LOG") != nullptr ? print_log : discard_log);
}

const std::string &root() { return g_root; }

std::string path(std::string_view relative) {
  std::string full = g_root;
  full += '/';
  full += relative;
  return full;
}

void write_file(std::string_view relative, std::string_view bytes) {
  const std::string target = path(relative);
  const res::UniqueFd fd(open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) fatal("cannot write", target);
  size_t done = 0;
  // write() may accept fewer bytes than asked: if 4 of 10 are taken, the next call sends the
  // remaining 6 from offset 4.
  while (done < bytes.size()) {
    const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fatal("cannot write", target);
    }
    done += static_cast<size_t>(n);
  }
}

void remove_file(std::string_view relative) {
  const std::string target = path(relative);
  if (unlink(target.c_str()) != 0 && errno != ENOENT) fatal("cannot remove", target);
}

bool exists(std::string_view relative) {
  struct stat st;
  // lstat() does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path(relative).c_str(), &st) == 0;
}

std::vector<std::string> list_folder(std::string_view relative) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, DirClose> dir(opendir(path(relative).c_str()));
  if (!dir) return names;
  while (const dirent *entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The views point into the caller's bytes, which must outlive them. Empty input gives one empty
// section; "a\n--8<--\nb" gives "a", drops 1 + 8 bytes, then gives "b".
std::vector<std::string_view> sections(std::string_view input, size_t most) {
  constexpr std::string_view kSeparator = "\n--8<--\n";
  std::vector<std::string_view> result;
  for (;;) {
    const size_t at = input.find(kSeparator);
    result.push_back(input.substr(0, at));
    if (at == std::string_view::npos || result.size() == most) break;
    input.remove_prefix(at + kSeparator.size());
  }
  return result;
}

}  // namespace fuzzsupport
