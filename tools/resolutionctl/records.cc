/*
 * Reads parameters of status-cache groups through one helper that sorts the outcome into read, not
 * provisioned or unreadable, and examines the cache's folder separately. The record readers
 * describe the wanted parameters in an array ended by a null pointer and tell the helper how many
 * they need. Values reach the caller only after a full read, so read() has to be tested before a
 * value is used.
 */
#include "records.h"

#include <glib.h>
#include <statuscache.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core_view.h"
#include "output.h"

namespace ctl {
namespace {

constexpr const char kDefaultCacheFolder[] = "/run/statuscache";

// One sc_get_group() call: `wanted` parameters read is kRead; a missing group or parameter
// (or a missing store folder) is not provisioned; anything else is a store that cannot be
// read.
RecordRead get_group(const char *group, scache_param **params, int wanted) {
  // Cleared first, because a stale ENOENT from an earlier call would make an unreadable store look
  // like a missing group.
  errno = 0;
  const int count = sc_get_group(group, params, 0);
  // Saved at once: building the strings below may change errno.
  const int code = errno;
  RecordRead result;
  if (count == wanted) {
    result.state = RecordState::kRead;
    return result;
  }
  // A partial read lands here whatever errno says: 2 of 3 wanted parameters is not provisioned.
  if (count >= 0 || code == ENOENT) {
    result.state = RecordState::kNotProvisioned;
    result.error = "not provisioned";
    return result;
  }
  result.state = RecordState::kUnreadable;
  result.error = std::string("the status cache cannot be read (") + std::strerror(code) + ")";
  return result;
}

}  // namespace

RecordRead read_active_set(int source, int *value) {
  const std::string group = core::source_group(source);
  int read = 0;
  scache_param param = {"ACTIVE_SET", sizeof read, &read, 1};
  scache_param *params[] = {&param, nullptr};
  RecordRead result = get_group(group.c_str(), params, 1);
  // Without a full read *value keeps what the caller put there. The helper's short "not
  // provisioned" is completed to "ACTIVE_SET of source 1 is not provisioned"; the text for an
  // unreadable store already stands alone.
  if (result.read())
    *value = read;
  else if (result.state == RecordState::kNotProvisioned)
    result.error = "ACTIVE_SET of source " + std::to_string(source) + " is " + result.error;
  return result;
}

AllowedRecord read_allowed_record() {
  char buffer[1024] = {};
  scache_param param = {"RESOLUTIONSET", sizeof buffer, buffer, 0};
  scache_param *params[] = {&param, nullptr};
  AllowedRecord record;
  // The cast assigns only the RecordRead part, so `value` stays empty unless the read succeeded.
  static_cast<RecordRead &>(record) = get_group(core::allowed_sets_group(), params, 1);
  if (record.read()) record.value = buffer;
  return record;
}

MaximumRecord read_maximum(int source) {
  const std::string group = core::source_group(source);
  int active = 0, width = 0, height = 0;
  // ACTIVE_SET is requested although its value is dropped: it counts towards the 3, so a group
  // with just the width and height is not provisioned.
  scache_param params_data[] = {{"ACTIVE_SET", sizeof active, &active, 0},
                                {"MAX_WIDTH", sizeof width, &width, 1},
                                {"MAX_HEIGHT", sizeof height, &height, 1}};
  scache_param *params[] = {&params_data[0], &params_data[1], &params_data[2], nullptr};
  MaximumRecord record;
  static_cast<RecordRead &>(record) = get_group(group.c_str(), params, 3);
  if (record.read()) {
    // A negative stored number wraps: -1 becomes 4294967295, and size_key() prints it as -1 again.
    record.width = static_cast<unsigned>(width);
    record.height = static_cast<unsigned>(height);
  } else if (record.state == RecordState::kNotProvisioned) {
    record.error = "the maximum size of source " + std::to_string(source) + " is " + record.error;
  }
  return record;
}

bool source_record_exists(int source) {
  const std::string group = core::source_group(source);
  int active = 0;
  scache_param param = {"ACTIVE_SET", sizeof active, &active, 0};
  scache_param *params[] = {&param, nullptr};
  errno = 0;
  // Zero parameters read still means that the group is there.
  return sc_get_group(group.c_str(), params, 0) >= 0;
}

CacheFolder status_cache_folder() {
  CacheFolder folder;
  const char *variable = g_getenv("STATUSCACHE_DIR");
  folder.from_environment = variable && *variable;
  folder.empty_variable = variable && !*variable;
  folder.path = folder.from_environment ? variable : kDefaultCacheFolder;
  struct stat info;
  if (stat(folder.path.c_str(), &info) != 0) {
    // Any stat() failure leaves `exists` false, a path that may not be searched included; only
    // ENOENT gets the plain wording.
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
