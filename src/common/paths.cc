// SPDX-License-Identifier: MIT
// The device's configuration paths, fixed: what the shared library reads. Programs that link
// the internal archive get common/config_root.cc instead, which can point them elsewhere.
#include "common/paths.h"

namespace res {

const Paths &paths() { return kDevicePaths; }

}  // namespace res
