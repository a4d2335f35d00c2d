// SPDX-License-Identifier: MIT
#include "cache_folder.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef RESOLUTIONCTL_STAND_INS
#include "locations.h"
#endif

namespace ctl {

#ifdef RESOLUTIONCTL_STAND_INS

CacheFolder status_cache_folder() {
  CacheFolder folder;
  folder.known = true;
  const char *variable = g_getenv(STANDIN_STATUSCACHE_VARIABLE);
  folder.from_environment = variable && *variable;
  folder.empty_variable = variable && !*variable;
  folder.path = folder.from_environment ? variable : STANDIN_STATUSCACHE_DEFAULT;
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

std::string identity_file() {
  const char *variable = g_getenv(STANDIN_BOOTBLOCK_VARIABLE);
  return variable && *variable ? variable : STANDIN_BOOTBLOCK_DEFAULT;
}

std::string status_cache_remedy() {
  return "check the status cache folder (" STANDIN_STATUSCACHE_VARIABLE ") and its permissions";
}

const char *environment_help() {
  return "Environment:\n"
         "  " STANDIN_STATUSCACHE_VARIABLE "  folder of the status cache (default "
         STANDIN_STATUSCACHE_DEFAULT ")\n"
         "  " STANDIN_BOOTBLOCK_VARIABLE "   hardware identity values, for 'provision allowed'\n"
         "                   (default " STANDIN_BOOTBLOCK_DEFAULT ")\n"
         "\n";
}

#else  // the device's own libraries

CacheFolder status_cache_folder() {
  CacheFolder folder;
  folder.exists = true;  // nothing to tell about it
  return folder;
}

std::string identity_file() { return ""; }

std::string status_cache_remedy() {
  return "check the device's status cache (libstatuscache.so.1) and the process's rights to it";
}

const char *environment_help() { return ""; }

#endif

}  // namespace ctl
