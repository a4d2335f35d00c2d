#include "common/paths.h"

#include <glib.h>

namespace res {
namespace {

constexpr Paths kDevicePaths = {
    "/usr/share/resolutions/resolution.conf",
    "/etc/sysconfig/le-framework.conf",
    "/usr/share/resolutions/maxresolution.conf",
    "/usr/share/resolutions/sets.conf",
};

constexpr int kMaxPath = 4096;
char g_storage[4][kMaxPath];
Paths g_paths = kDevicePaths;

const char *rooted(char *buffer, const char *root, const char *path) {
  g_snprintf(buffer, kMaxPath, "%s%s", root, path);
  return buffer;
}

}  // namespace

const Paths &paths() { return g_paths; }

void set_config_root(const char *root) {
  if (root == nullptr || root[0] == '\0') {
    g_paths = kDevicePaths;
    return;
  }
  g_paths.resolution_conf = rooted(g_storage[0], root, kDevicePaths.resolution_conf);
  g_paths.le_framework_conf = rooted(g_storage[1], root, kDevicePaths.le_framework_conf);
  g_paths.maxresolution_conf = rooted(g_storage[2], root, kDevicePaths.maxresolution_conf);
  g_paths.sets_conf = rooted(g_storage[3], root, kDevicePaths.sets_conf);
}

}  // namespace res
