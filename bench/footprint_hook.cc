// SPDX-License-Identifier: MIT
// The one function the footprint probe's copy of the shared library has beyond the real one:
// it points the library's fixed configuration paths into a private root folder, as tests and
// resolutionctl --root do through the internal archive.
#include "common/paths.h"

extern "C" __attribute__((visibility("default"))) void footprint_set_config_root(
    const char *root) {
  res::set_config_root(root);
}
