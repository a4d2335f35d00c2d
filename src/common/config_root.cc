// Configuration paths below another root folder, for the programs that link the internal
// archive (tests, resolutionctl --root, fuzz targets, the footprint probes). The shared
// library a device loads has common/paths.cc instead: fixed paths, no storage for others.
#include <cerrno>
#include <climits>
#include <cstring>

#include "common/paths.h"

namespace res {
namespace {

constexpr size_t kMaxPath = PATH_MAX;  // bytes of a path with its NUL, as open() takes it
char g_storage[4][kMaxPath];
Paths g_paths = kDevicePaths;

const char *rooted(char *buffer, const char *root, size_t root_length, const char *path) {
  std::memcpy(buffer, root, root_length);
  std::strcpy(buffer + root_length, path);
  return buffer;
}

}  // namespace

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
  g_paths.resolution_conf = rooted(g_storage[0], root, root_length, device[0]);
  g_paths.le_framework_conf = rooted(g_storage[1], root, root_length, device[1]);
  g_paths.maxresolution_conf = rooted(g_storage[2], root, root_length, device[2]);
  g_paths.sets_conf = rooted(g_storage[3], root, root_length, device[3]);
  return true;
}

}  // namespace res
