// SPDX-License-Identifier: MIT
// Where the platform libraries keep their data, as far as the tool can know it: built with the
// stand-ins, their status cache folder and identity file and the variables that move them;
// built with the device's own libraries, nothing (they keep their data where they choose).
// For hints, for `status`, and for telling a folder that provisioning will create.
#pragma once

#include <string>

namespace ctl {

// The status cache's folder.
struct CacheFolder {
  bool known = false;             // false: the device's libstatuscache.so.1 keeps it
  std::string path;
  bool from_environment = false;  // STATUSCACHE_DIR names it
  bool empty_variable = false;    // STATUSCACHE_DIR is set but empty
  bool exists = false;
  std::string problem;  // "" when usable; why not otherwise (a missing folder included)
};
CacheFolder status_cache_folder();

// The file of identity values; "" when the device's libbootblock.so.2 keeps them.
std::string identity_file();

// What to check when the status cache cannot be read: its folder and the variable, or the
// device's library.
std::string status_cache_remedy();

// The help's "Environment:" paragraph, with its blank line after it; "" with the device's
// libraries.
const char *environment_help();

}  // namespace ctl
