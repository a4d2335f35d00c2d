#include "cache_folder.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ctl {
namespace {

constexpr const char kDefaultCacheFolder[] = "/run/statuscache";

}  // namespace

CacheFolder status_cache_folder() {
  CacheFolder folder;
  const char *variable = g_getenv("STATUSCACHE_DIR");
  folder.from_environment = variable && *variable;
  folder.empty_variable = variable && !*variable;
  folder.path = folder.from_environment ? variable : kDefaultCacheFolder;
  struct stat info;
  if (stat(folder.path.c_str(), &info) != 0) {
    folder.problem = errno == ENOENT ? "does not exist" : std::strerror(errno);
    return folder;
  }
  folder.exists = true;
  if (!S_ISDIR(info.st_mode))
    folder.problem = "not a folder";
  else if (access(folder.path.c_str(), W_OK) != 0)
    folder.problem = std::string("not writable: ") + std::strerror(errno);
  return folder;
}

}  // namespace ctl
