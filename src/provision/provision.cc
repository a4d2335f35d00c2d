// SPDX-License-Identifier: MIT
// The parts of provisioning that no trace looks into: the status-cache writes, the reading of
// sets.conf into the window and the lookup of an identity's entry in it.
#include "provision/provision.h"

#include "provision/provision_steps.h"

namespace res {
namespace provision_detail {

char g_sets_window[kWindowSize];

namespace {

// "\n<identity>=" of the longest identity looked up (kMaxIdentity) fits the pattern buffer.
constexpr size_t kPatternSize = 20;
static_assert(kMaxIdentity + 3 <= kPatternSize, "the pattern and its NUL fit");

// The step of a source's write that failed.
enum class Failed { kCount, kCreateGroup, kCreateParams };

// Logs a failed write of a source's group, after the warning of a group or parameters that
// could not be created.
GroupWrite failed_source_write(GroupWrite w, Failed step, int source, int written) {
  w.error = errno;
  if (step == Failed::kCreateGroup) log(LOG_WARNING, "Can not create scache group! %m");
  if (step == Failed::kCreateParams) log(LOG_WARNING, "Can not create scache params! %m");
  errno = w.error;
  log(LOG_ERR, "Could only set %d params, source %d: %m", written, source);
  return w;
}

}  // namespace

GroupWrite SourceRecord::write(int source) {
  GroupWrite w;
  char group[kGroupNameSize];
  format_source_group(group, source);
  int written = w.set = sc_set_group(group, list_, kWriteFlags);
  if (written < 0) {
    w.create = sc_create_group(group, kGroupCapacity, kCreateFlags);
    if (w.create < 0)
      return failed_source_write(w, Failed::kCreateGroup, source, written);
    written = w.set_params = sc_set_group(group, list_, kCreateParamsFlags);
    if (written < 0)
      return failed_source_write(w, Failed::kCreateParams, source, written);
  }
  if (written >= 3) {
    w.written = true;
    return w;
  }
  return failed_source_write(w, Failed::kCount, source, written);
}

}  // namespace provision_detail

const char *sets_conf_value(const char *text, const char *identity, size_t *length) {
  const size_t identity_length = strnlen(identity, kMaxIdentity + 1);
  if (identity_length > kMaxIdentity) return nullptr;
  char pattern[provision_detail::kPatternSize];
  pattern[0] = '\n';
  std::memcpy(pattern + 1, identity, identity_length);
  pattern[identity_length + 1] = '=';
  pattern[identity_length + 2] = '\0';

  const char *entry = std::strstr(text, pattern);
  if (entry == nullptr) return nullptr;
  const char *value = entry + identity_length + 2;
  *length = std::strcspn(value, "\n");
  return value;
}

}  // namespace res
