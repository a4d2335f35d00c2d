// SPDX-License-Identifier: MIT
// The bodies of the provisioning functions, with a trace parameter. The exported functions
// (provision/api.cc) pass NoProvisionTrace, whose hooks are never called: each sits behind
// `if constexpr (Trace::kOn)`, so the device pays nothing for them. The account of
// provisioning (account/provision_account.cc) runs the same bodies with a trace that writes
// each step down, so that what it tells is what the device did.
//
// A trace with kOn true has these hooks:
//   switches(bool error, int indexing_mode)     what fill_cache read of resolution.conf
//   active_set(int source, int asked, int set)  the set asked for a source and the set written
//   max_size(int source, uint32_t w, uint32_t h, bool has_row, const char *key)
//   source_written(int source, const GroupWrite &)
//   sets_conf_unopened(int error)               sets.conf could not be opened
//   sets_conf_not_regular(unsigned mode)        a FIFO, device, folder ... stands there
//   sets_conf_unread(int error)                 the read failed
//   sets_conf_read(int fd, const char *text, size_t file_bytes, bool byte_order_mark)
//                                               the window, before anything is terminated in
//                                               it; fd stays open until the hook returns
//   identity(const char *identity, int error)   bootblock_get("HWID") and errno after it
//   entry(const char *text, const char *value, size_t length)
//                                               the lookup in the window (value null: none)
//   allowed_written(const char *value, const GroupWrite &)
#pragma once

#include <bootblock.h>
#include <fcntl.h>
#include <statuscache.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/unique_fd.h"
#include "common/glib_util.h"
#include "common/log.h"
#include "common/paths.h"
#include "config/indexing.h"
#include "config/init.h"
#include "config/state.h"
#include "provision/provision.h"
#include "scache/records.h"

namespace res {

// The trace of the exported functions: nothing.
struct NoProvisionTrace {
  static constexpr bool kOn = false;
};
inline NoProvisionTrace &no_provision_trace() {
  static NoProvisionTrace trace;
  return trace;
}

namespace provision_detail {

constexpr int kFirstSet = 0;
constexpr int kLastSet = kSetSlots - 1;

// Arguments of sc_create_group() and sc_set_group() when a group is missing.
constexpr int kGroupCapacity = 100;
constexpr int kCreateFlags = 0;
constexpr int kWriteFlags = 0;
constexpr int kCreateParamsFlags = 2;

// sets.conf window: a leading line feed (so that an entry on the first line is found like any
// other), at most kSetsConfBytes of the file, a line feed when the file's last byte is not one,
// and the terminating NUL. One process-wide buffer: the path allocates nothing.
constexpr size_t kWindowSize = 1024;
static_assert(kSetsConfBytes == kWindowSize - 3, "the window holds two line feeds and a NUL");
extern char g_sets_window[kWindowSize];

// UTF-8 byte-order mark, which some editors write before the first line. It is never part of
// a hardware identity: left in place it would hide an entry on the first line, and a device
// whose entry is not found gets every set.
constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
constexpr size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;

// Reads up to `capacity` bytes from the start of fd, retrying interrupted reads, until the
// buffer is full or the file ends. Returns the count, or -1 on a read error.
inline ssize_t read_prefix(int fd, char *buffer, size_t capacity) {
  size_t total = 0;
  while (total < capacity) {
    const ssize_t n = read(fd, buffer + total, capacity - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(total);
}

// Opens sets.conf without blocking (a FIFO would wait for a writer forever).
inline int open_sets_conf() {
  int opened;
  do {
    opened = open_config(paths().sets_conf, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  return opened;
}

// Ends the window's text behind the n bytes read; returns where the text begins (at a line
// feed): a leading byte-order mark is skipped, the line feed going in its last byte.
inline const char *finish_window(size_t n, bool *byte_order_mark) {
  g_sets_window[0] = '\n';
  size_t end = 1 + n;
  if (g_sets_window[end - 1] != '\n') g_sets_window[end++] = '\n';
  g_sets_window[end] = '\0';
  *byte_order_mark = n >= kByteOrderMarkSize &&
                     std::memcmp(g_sets_window + 1, kByteOrderMark, kByteOrderMarkSize) == 0;
  if (!*byte_order_mark) return g_sets_window;
  g_sets_window[kByteOrderMarkSize] = '\n';
  return g_sets_window + kByteOrderMarkSize;
}

// The three parameters of a source's group, written with type 1 (32-bit integers). One record
// serves a whole call; only the values change from source to source.
class SourceRecord {
 public:
  SourceRecord() = default;
  SourceRecord(const SourceRecord &) = delete;
  SourceRecord &operator=(const SourceRecord &) = delete;

  void set_active(int32_t active) { active_ = active; }
  void set_size(uint32_t width, uint32_t height) {
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
  }

  // Writes the group of `source`, creating it and its parameters when it is missing. Every
  // failure is logged.
  GroupWrite write(int source);
  // The same, told to the trace; true when every parameter was written.
  template <class Trace>
  bool write(int source, Trace &trace) {
    const GroupWrite written = write(source);
    if constexpr (Trace::kOn) trace.source_written(source, written);
    return written.written;
  }

 private:
  int32_t active_ = 0, width_ = 0, height_ = 0;
  scache_param active_param_ = {"ACTIVE_SET", sizeof active_, &active_, 1};
  scache_param width_param_ = {"MAX_WIDTH", sizeof width_, &width_, 1};
  scache_param height_param_ = {"MAX_HEIGHT", sizeof height_, &height_, 1};
  scache_param *list_[4] = {&active_param_, &width_param_, &height_param_, nullptr};
};

// Writes RESOLUTIONSET of the allowed-sets group; failures are logged.
inline GroupWrite write_allowed_sets(char *value) {
  GroupWrite w;
  scache_param param = {"RESOLUTIONSET", std::strlen(value) + 1, value, 3};
  scache_param *list[] = {&param, nullptr};
  int written = w.set = sc_set_group(kAllowedSetsGroup, list, kWriteFlags);
  if (written < 0) {
    w.create = sc_create_group(kAllowedSetsGroup, kGroupCapacity, kCreateFlags);
    if (w.create < 0) {
      w.error = errno;
      log(LOG_WARNING, "Can not create scache group! %m");
      log(LOG_ERR, "Could not write resolutionset allowed to status cache.");
      return w;
    }
    written = w.set_params = sc_set_group(kAllowedSetsGroup, list, kCreateParamsFlags);
    if (written < 0) log(LOG_WARNING, "Can not create scache params! %m");
  }
  w.error = errno;
  w.written = written > 0;
  if (!w.written) log(LOG_ERR, "Could not write resolutionset allowed to status cache.");
  return w;
}

// Fills the window from sets.conf and returns where its text begins; null when the file
// cannot be opened or read, or is not a regular file: a FIFO, device or directory there
// counts as a missing file.
template <class Trace>
const char *load_sets_window(Trace &trace) {
  const UniqueFd fd(open_sets_conf());
  if (fd.get() < 0) {
    if constexpr (Trace::kOn) trace.sets_conf_unopened(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    if constexpr (Trace::kOn) trace.sets_conf_unread(errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    if constexpr (Trace::kOn) trace.sets_conf_not_regular(static_cast<unsigned>(st.st_mode));
    return nullptr;
  }
  const ssize_t n = read_prefix(fd.get(), g_sets_window + 1, kSetsConfBytes);
  if (n < 0) {
    if constexpr (Trace::kOn) trace.sets_conf_unread(errno);
    return nullptr;
  }
  bool byte_order_mark = false;
  const char *text = finish_window(static_cast<size_t>(n), &byte_order_mark);
  if constexpr (Trace::kOn)
    trace.sets_conf_read(fd.get(), text, static_cast<size_t>(n), byte_order_mark);
  return text;
}

}  // namespace provision_detail

// The lookup of this hardware's sets.conf entry: the value inside the window (terminated in
// place), or nullptr when sets.conf, the identity or the entry is missing. Writes nothing and
// allocates nothing.
template <class Trace>
char *find_allowed_sets(Trace &trace) {
  using namespace provision_detail;
  const char *text = load_sets_window(trace);
  if (text == nullptr) return nullptr;
  if constexpr (Trace::kOn) errno = 0;
  const char *identity = bootblock_get("HWID");
  if constexpr (Trace::kOn) trace.identity(identity, errno);
  if (identity == nullptr) return nullptr;
  size_t length = 0;
  const char *found = sets_conf_value(text, identity, &length);
  if constexpr (Trace::kOn) trace.entry(text, found, length);
  if (found == nullptr) return nullptr;
  char *value = g_sets_window + (found - g_sets_window);
  value[length] = '\0';
  return value;
}

template <class Trace>
void fill_allowed_resolution_sets_cache(Trace &trace) {
  char *value = find_allowed_sets(trace);
  char all_sets[1] = {'\0'};
  if (value != nullptr) {
    log(LOG_INFO, "Allowed resolution sets: %s", value);
  } else {
    log(LOG_INFO, "Using all resolution sets");
    value = all_sets;
  }
  const GroupWrite written = provision_detail::write_allowed_sets(value);
  if constexpr (Trace::kOn) trace.allowed_written(value, written);
  (void)written;
}

template <class Trace>
int fill_cache(int sources, const int *sets, Trace &trace) {
  using namespace provision_detail;
  if (sources > 0 && sets == nullptr) {
    log(LOG_ERR, "No resolution sets given for %d sources", sources);
    return 1;
  }
  SourceRecord record;
  Error error;
  ConfSwitches switches;
  {
    ConfigFile key_file;
    load_resolution_conf(key_file, error.out(), &switches);
  }
  if constexpr (Trace::kOn) trace.switches(static_cast<bool>(error), switches.indexing_mode);
  // The switches decide what this call writes and nothing else: the process's own are those
  // its load publishes with its sets, so a look at resolution.conf here never pairs with
  // sets loaded before or after it.
  if (!error && switches.indexing_mode == 1) return 0;

  bool all_written = true;
  for (int source = 0; source < sources; ++source) {
    int set = sets[source];
    if (set < kFirstSet || set > kLastSet) {
      log(LOG_ERR, "invalid resolution set %d for source %d", set, source);
      set = kFirstSet;
    }
    if constexpr (Trace::kOn) trace.active_set(source, sets[source], set);
    record.set_active(set);
    if (!record.write(source, trace)) all_written = false;
  }
  if (all_written) log(LOG_INFO, "Added capture mode for %d sources", sources);
  return 1;
}

template <class Trace>
int fill_max_resolution_cache(int sources, const resolution_size *sizes, Trace &trace) {
  using namespace provision_detail;
  if (sources > 0 && sizes == nullptr) {
    log(LOG_ERR, "No maximum sizes given for %d sources", sources);
    return 0;
  }
  SourceRecord record;
  ConfigFile key_file;
  load_maxresolution_conf(key_file);

  bool success = true;
  for (int source = 0; source < sources; ++source) {
    const resolution_size &size = sizes[source];
    record.set_size(size.width, size.height);
    char key[kMaxKeySize];
    const bool has_row = has_max_row(key_file, size.width, size.height, key);
    if constexpr (Trace::kOn) trace.max_size(source, size.width, size.height, has_row, key);
    if (!has_row) {
      log(LOG_CRIT, "%s is missing in /usr/share/resolutions/maxresolution.conf", key);
      success = false;
    }
    if (!record.write(source, trace)) success = false;
  }
  if (!success) return 0;
  log(LOG_INFO, "Added capture mode for %d sources", sources);
  return 1;
}

}  // namespace res
