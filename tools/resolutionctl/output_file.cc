// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/unique_fd.h"
#include "invocation.h"

namespace ctl {
namespace {

[[noreturn]] void fail(const std::string &name, int error_number) {
  throw Failure("cannot write the page to " + name + ": " + std::strerror(error_number));
}

// Writes every byte; false with errno.
bool write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// What the umask leaves of 0666, the mode a shell's '>' gives a new file.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file at `target` replaced by one that holds bytes, through a temporary file beside it.
// `existing` is the file there now (nullptr: none).
void replace(const std::string &bytes, const std::string &name, const std::string &target,
             const struct stat *existing) {
  const size_t slash = target.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary = target.substr(0, base) + "." + target.substr(base) + ".XXXXXX";
  const res::UniqueFd fd(mkostemp(&temporary[0], O_CLOEXEC));
  if (fd.get() < 0) fail(name, errno);
  int error_number = 0;
  // Another user's file stays theirs where this user may give it to them (root may); the
  // mode is set after, as a change of owner clears the set-user-ID bits.
  if (existing && (existing->st_uid != geteuid() || existing->st_gid != getegid()) &&
      fchown(fd.get(), existing->st_uid, existing->st_gid) != 0 && errno != EPERM)
    error_number = errno;
  if (error_number == 0 &&
      fchmod(fd.get(), existing ? existing->st_mode & 07777 : new_file_mode()) != 0)
    error_number = errno;
  if (error_number == 0 && (!write_all(fd.get(), bytes) || fsync(fd.get()) != 0))
    error_number = errno;
  if (error_number == 0 && rename(temporary.c_str(), target.c_str()) != 0) error_number = errno;
  if (error_number == 0) return;
  unlink(temporary.c_str());
  fail(name, error_number);
}

}  // namespace

void write_output(const std::string &bytes, const std::string &name, const std::string &what,
                  const std::string &command) {
  if (name == "-") {
    if (!write_all(STDOUT_FILENO, bytes)) fail("stdout", errno);
    return;
  }
  // Opened as '>' opens it, but without truncating: what it is decides how it is written.
  // A FIFO waits here for its reader.
  const res::UniqueFd fd(open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0 && errno == EISDIR)
    throw UsageError(what + ": " + name + " is a folder", command);
  if (fd.get() < 0 && errno != ENOENT) fail(name, errno);
  struct stat st;
  if (fd.get() >= 0 && fstat(fd.get(), &st) != 0) fail(name, errno);
  if (fd.get() >= 0 && !S_ISREG(st.st_mode)) {
    if (!write_all(fd.get(), bytes)) fail(name, errno);
    return;
  }
  if (fd.get() < 0) {
    replace(bytes, name, name, nullptr);
    return;
  }
  // Through a link, the file it leads to is replaced, not the link.
  char *resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) fail(name, errno);
  const std::string target = resolved;
  std::free(resolved);
  replace(bytes, name, target, &st);
}

}  // namespace ctl
