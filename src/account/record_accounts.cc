// SPDX-License-Identifier: MIT
#include "account/record_accounts.h"

#include <statuscache.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace res {

RecordAccount record_account(const char *group, const char *parameters) {
  RecordAccount r;
  std::memset(&r, 0, sizeof r);
  std::snprintf(r.group, sizeof r.group, "%s", group);
  r.parameters = parameters;
  return r;
}

RecordState state_of_failed_read(int error) {
  // A missing group or parameter, or a missing store folder: nothing was provisioned. A value
  // that does not fit the reader's buffer, or of a type it does not read, is another type.
  if (error == ENOENT || error == 0) return RecordState::kNotProvisioned;
  if (error == ERANGE || error == EINVAL) return RecordState::kOtherType;
  return RecordState::kUnreadable;
}

bool active_set_stored_as_integer(const char (&group)[kGroupNameSize]) {
  int32_t value = 0;
  scache_param param = {"ACTIVE_SET", sizeof value, &value, 1};
  scache_param *params[] = {&param, nullptr};
  return sc_get_group(group, params, 0) == 1;
}

RecordAccount active_set_account(int source, bool read, int error, int value) {
  char group[kGroupNameSize];
  format_source_group(group, source);
  RecordAccount r = record_account(group, "ACTIVE_SET");
  r.value = value;
  r.error = read ? 0 : error;
  r.state = read ? RecordState::kRead : state_of_failed_read(r.error);
  if (read && !active_set_stored_as_integer(r.group)) r.state = RecordState::kOtherType;
  return r;
}

RecordAccount read_active_set_account(int source) {
  int value = 0;
  errno = 0;
  const bool read = read_active_set_value(source, &value);
  return active_set_account(source, read, errno, value);
}

namespace {

// Whether RESOLUTIONSET is stored as a string. Initialization reads it as any type, so an
// integer reads as its bytes; *integer holds the number when it is stored as one.
bool allowed_sets_stored_as_string(int *integer) {
  char text[kAllowedSetsSize];
  scache_param param = {"RESOLUTIONSET", sizeof text, text, 3};
  scache_param *params[] = {&param, nullptr};
  if (sc_get_group(kAllowedSetsGroup, params, 0) == 1) return true;
  int32_t value = 0;
  scache_param number = {"RESOLUTIONSET", sizeof value, &value, 1};
  scache_param *numbers[] = {&number, nullptr};
  *integer = sc_get_group(kAllowedSetsGroup, numbers, 0) == 1 ? value : 0;
  return false;
}

}  // namespace

RecordAccount read_allowed_sets_account(char (&value)[kAllowedSetsSize]) {
  RecordAccount r = record_account(kAllowedSetsGroup, "RESOLUTIONSET");
  std::memset(value, 0, sizeof value);
  errno = 0;
  const bool read = read_allowed_sets(value);
  r.error = read ? 0 : errno;
  r.state = read ? RecordState::kRead : state_of_failed_read(r.error);
  if (!read) value[0] = '\0';
  // Read, but not as the string it is meant to be: value holds the bytes that initialization
  // took for the allowed sets.
  if (read && !allowed_sets_stored_as_string(&r.value)) r.state = RecordState::kOtherType;
  return r;
}

bool source_group_exists(int source) {
  char group[kGroupNameSize];
  format_source_group(group, source);
  int32_t active = 0;
  scache_param param = {"ACTIVE_SET", sizeof active, &active, 0};
  scache_param *params[] = {&param, nullptr};
  return sc_get_group(group, params, 0) >= 0;
}

}  // namespace res
