// SPDX-License-Identifier: MIT
// Configuration paths below another root folder, for the programs that link the internal
// archive (tests, resolutionctl --root, fuzz targets, the footprint probes). The shared
// library a device loads has common/paths.cc instead: fixed paths, no storage for others.
//
// A firmware tree holds links meant for the device ("resolution.conf ->
// /usr/share/resolutions/resolution.conf.real"). Followed on the host, they would read the
// host's files, so every path is resolved below the root when the root is set.
#include "common/config_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "common/paths.h"

namespace res {
namespace {

constexpr size_t kMaxPath = PATH_MAX;  // bytes of a path with its NUL, as open() takes it
char g_storage[4][kMaxPath];
Paths g_paths = kDevicePaths;

// Paths whose lookup fails as the resolution below the root did, so that every reader
// reports that failure and reads nothing. Each /proc/self/root is two links for the
// kernel: 21 of them are more than it follows.
#define RES_TWO_LINKS "/proc/self/root"
#define RES_SIX_LINKS RES_TWO_LINKS RES_TWO_LINKS RES_TWO_LINKS
constexpr char kLoopingPath[] = RES_SIX_LINKS RES_SIX_LINKS RES_SIX_LINKS RES_SIX_LINKS
    RES_SIX_LINKS RES_SIX_LINKS RES_SIX_LINKS "/loop";
#undef RES_SIX_LINKS
#undef RES_TWO_LINKS
constexpr char kOverlongPath[] =
    "/a-name-longer-than-a-folder-entry-can-be-----------------------------------------------"
    "----------------------------------------------------------------------------------------"
    "----------------------------------------------------------------------------------------";
static_assert(sizeof kOverlongPath - 2 > NAME_MAX, "open() must refuse the name");

bool append(char *out, size_t size, size_t *length, const char *text, size_t text_length) {
  if (*length + text_length >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out + *length, text, text_length);
  *length += text_length;
  out[*length] = '\0';
  return true;
}

// Cuts the last component off out, never below the root's `floor` bytes.
void cut_last(char *out, size_t floor, size_t *length) {
  while (*length > floor && out[*length - 1] != '/') --*length;
  if (*length > floor) --*length;
  out[*length] = '\0';
}

const char *rooted(char *buffer, const char *root, const char *path) {
  if (resolve_below_root(root, path, buffer, kMaxPath)) return buffer;
  return errno == ELOOP ? kLoopingPath : kOverlongPath;
}

}  // namespace

bool resolve_below_root(const char *root, const char *path, char *out, size_t size) {
  size_t floor = std::strlen(root);
  while (floor > 0 && root[floor - 1] == '/') --floor;  // "/" itself becomes ""
  size_t length = 0;
  if (!append(out, size, &length, root, floor)) return false;

  // What is left to walk: the path, with each link's target put in front of its rest.
  char pending[kMaxPath];
  if (std::strlen(path) >= sizeof pending) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::strcpy(pending, path);
  const char *at = pending;
  int links = 0;
  for (;;) {
    while (*at == '/') ++at;
    if (*at == '\0') break;
    const char *end = std::strchr(at, '/');
    if (end == nullptr) end = at + std::strlen(at);
    const size_t name_length = static_cast<size_t>(end - at);
    const char *name = at;
    at = end;
    if (name_length == 1 && name[0] == '.') continue;
    if (name_length == 2 && name[0] == '.' && name[1] == '.') {
      cut_last(out, floor, &length);
      continue;
    }
    if (!append(out, size, &length, "/", 1) || !append(out, size, &length, name, name_length))
      return false;
    struct stat st;
    if (lstat(out, &st) != 0) return append(out, size, &length, at, std::strlen(at));
    if (!S_ISLNK(st.st_mode)) {
      // Nothing is below a file, not even "..": its reader fails on the rest as written.
      if (!S_ISDIR(st.st_mode) && *at != '\0')
        return append(out, size, &length, at, std::strlen(at));
      continue;
    }

    if (++links > kMaxLinksFollowed) {
      errno = ELOOP;
      return false;
    }
    char next[kMaxPath];
    const ssize_t n = readlink(out, next, sizeof next);
    if (n < 0) return false;
    // The target, then the rest of the path ("" or from its '/').
    const size_t next_length = static_cast<size_t>(n);
    const size_t rest_length = std::strlen(at);
    if (next_length + rest_length >= sizeof next) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(next + next_length, at, rest_length + 1);
    std::memcpy(pending, next, next_length + rest_length + 1);
    at = pending;
    cut_last(out, floor, &length);  // a relative target starts from the link's folder
    if (pending[0] == '/') {
      length = floor;  // an absolute one from the root
      out[length] = '\0';
    }
  }
  if (length == 0) return append(out, size, &length, "/", 1);
  return true;
}

const Paths &paths() { return g_paths; }

bool set_config_root(const char *root) {
  if (root == nullptr || root[0] == '\0') {
    g_paths = kDevicePaths;
    return true;
  }
  // A path cut to fit would name another file (one that the root's owner may have put
  // there). A root whose longest path does not fit with its NUL leaves no file to read
  // instead: every path becomes "", which open() refuses, so even a caller that goes on
  // after the failure reads neither that file nor the device's own.
  const char *const device[] = {kDevicePaths.resolution_conf, kDevicePaths.le_framework_conf,
                                kDevicePaths.maxresolution_conf, kDevicePaths.sets_conf};
  const size_t root_length = std::strlen(root);
  for (const char *path : device) {
    if (root_length + std::strlen(path) >= kMaxPath) {
      g_paths = {"", "", "", ""};
      errno = ENAMETOOLONG;
      return false;
    }
  }
  // A file whose links loop, or lead to a path too long, gets a path that fails the same
  // way; the others are read as usual.
  g_paths.resolution_conf = rooted(g_storage[0], root, device[0]);
  g_paths.le_framework_conf = rooted(g_storage[1], root, device[1]);
  g_paths.maxresolution_conf = rooted(g_storage[2], root, device[2]);
  g_paths.sets_conf = rooted(g_storage[3], root, device[3]);
  return true;
}

}  // namespace res
