// The status cache's folder as the platform library finds it, for hints and for telling a
// folder that provisioning will create.
#pragma once

#include <string>

namespace ctl {

// The status cache's folder: STATUSCACHE_DIR, an empty value meaning the default.
struct CacheFolder {
  std::string path;
  bool from_environment = false;  // STATUSCACHE_DIR names it
  bool empty_variable = false;    // STATUSCACHE_DIR is set but empty
  bool exists = false;
  std::string problem;  // "" when usable; why not otherwise (a missing folder included)
};
CacheFolder status_cache_folder();

}  // namespace ctl
