// SPDX-License-Identifier: MIT
#include "text_util.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/unique_fd.h"
#include "account/core_view.h"

namespace ctl {

// Reads a configuration file up to a cap, words the reasons why one could not be read, and
// measures how far two names differ. A failed read gives an errno with its text, or kNotRegular
// with the kind of file, and sets_conf_was_read() maps a recorded provisioning state to the same
// pair, so callers can treat both alike. The file type is tested on the open descriptor, before
// the first read, so the file tested is the file read.
bool read_capped(const char *path, size_t cap, std::string *bytes, bool *complete,
                 std::string *error, int *error_code) {
  const auto fail = [&](int code) {
    *error_code = code;
    *error = std::strerror(code);
    return false;
  };
  bytes->clear();
  *complete = true;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  res::UniqueFd fd(core::open_config(path, O_RDONLY | O_NONBLOCK));
  if (fd.get() < 0) return fail(errno);
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return fail(errno);
  if (S_ISDIR(info.st_mode)) return fail(EISDIR);
  if (!S_ISREG(info.st_mode)) {
    *error_code = kNotRegular;
    *error = special_file_kind(info.st_mode);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    // The size never exceeds cap, so this cannot wrap. A file of exactly cap bytes leaves room 0
    // and the next read returns 0, so it still counts as complete; one byte more makes n exceed
    // room.
    const size_t room = cap - bytes->size();
    if (static_cast<size_t>(n) > room) {
      bytes->append(buffer, room);
      *complete = false;
      break;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

std::string special_file_kind(unsigned mode) {
  return S_ISFIFO(mode)   ? "a FIFO"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISBLK(mode)  ? "a block device"
         : S_ISSOCK(mode) ? "a socket"
                          : "not a regular file";
}

bool sets_conf_was_read(const res::SetsConfAccount &sets_conf, int *code, std::string *error) {
  switch (sets_conf.state) {
    case res::SetsConfState::kRead:
      return true;
    case res::SetsConfState::kNotRegular:
      if (S_ISDIR(sets_conf.mode)) {
        *code = EISDIR;
        *error = std::strerror(EISDIR);
      } else {
        *code = kNotRegular;
        *error = special_file_kind(sets_conf.mode);
      }
      return false;
    // Both states carry their own error number, which is reported below the switch.
    case res::SetsConfState::kMissing:
    case res::SetsConfState::kUnreadable:
      break;
  }
  *code = sets_conf.error;
  *error = std::strerror(sets_conf.error);
  return false;
}

size_t edit_distance(const std::string &a, const std::string &b) {
  // Letter case folded once, and one row kept: the linter compares each unknown name with
  // every catalogue row.
  const auto folded = [](std::string text) {
    // Folds ASCII letters only, whatever the locale; other bytes are compared as they are.
    for (char &c : text) c = g_ascii_tolower(c);
    return text;
  };
  const std::string x = folded(a), y = folded(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];  // the cell above and to the left
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t above = row[j];
      // The candidates are a deletion, an insertion and a substitution or match. For "ab" and "b"
      // the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      // The old value has to be saved before row[j] is overwritten, as the next column needs it as
      // its diagonal.
      diagonal = above;
    }
  }
  return row[y.size()];
}

}  // namespace ctl
