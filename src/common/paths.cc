// SPDX-License-Identifier: MIT
// The device's configuration paths, fixed: what the shared library reads. Programs that link
// the internal archive get common/config_root.cc instead, which can point them elsewhere.
#include "common/paths.h"

#include <fcntl.h>

namespace res {

const Paths &paths() { return kDevicePaths; }

int open_config(const char *path, int flags) { return open(path, flags | O_CLOEXEC); }

}  // namespace res
