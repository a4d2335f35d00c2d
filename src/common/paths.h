// SPDX-License-Identifier: MIT
// Where the library finds its configuration files. The shared library always reads the fixed
// paths below (common/paths.cc); the internal archive that tests and resolutionctl link can
// point them into another tree (common/config_root.cc). Nothing of this is exported from the
// shared library.
#pragma once

namespace res {

struct Paths {
  const char *resolution_conf;     // /usr/share/resolutions/resolution.conf
  const char *le_framework_conf;   // /etc/sysconfig/le-framework.conf
  const char *maxresolution_conf;  // /usr/share/resolutions/maxresolution.conf
  const char *sets_conf;           // /usr/share/resolutions/sets.conf
};

inline constexpr Paths kDevicePaths = {
    "/usr/share/resolutions/resolution.conf",
    "/etc/sysconfig/le-framework.conf",
    "/usr/share/resolutions/maxresolution.conf",
    "/usr/share/resolutions/sets.conf",
};

const Paths &paths();

// Opens a configuration file whose path paths() gave, as open(path, flags | O_CLOEXEC). The
// shared library opens its fixed paths just so. In the internal archive with a root set, a
// path below the root is looked up again below it in the step that opens it
// (open_below_root() in common/config_root.h), so that a link put in the tree after its
// paths were resolved still leads nowhere outside it. Every reader of a configuration file
// opens it here and reads from that descriptor. -1 with errno.
int open_config(const char *path, int flags);

// Internal archive only. Every file is looked up below `root`, as if root were "/": the
// links on the way to each are resolved below it when the root is set (resolve_below_root()
// in common/config_root.h; a file whose links loop gets a path that fails with ELOOP).
// nullptr or "" restores the fixed paths. A root that leaves a path no room within PATH_MAX
// (its NUL included) fails with errno ENAMETOOLONG and sets every path to "", so that
// nothing is read until a root that fits is set. Not synchronized: call before any thread
// uses the library.
bool set_config_root(const char *root);

}  // namespace res
