// SPDX-License-Identifier: MIT
#include "provision/provision.h"

#include <bootblock.h>
#include <fcntl.h>
#include <glib.h>
#include <statuscache.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/glib_util.h"
#include "common/log.h"
#include "common/paths.h"
#include "base/unique_fd.h"
#include "config/indexing.h"
#include "config/init.h"
#include "config/state.h"
#include "scache/records.h"

namespace res {
namespace {

constexpr int kFirstSet = 0;
constexpr int kLastSet = kSetSlots - 1;

// Arguments of sc_create_group() and sc_set_group() when a group is missing.
constexpr int kGroupCapacity = 100;
constexpr int kCreateFlags = 0;
constexpr int kWriteFlags = 0;
constexpr int kCreateParamsFlags = 2;

// sets.conf window: a leading line feed (so that an entry on the first line is found like any
// other), at most kSetsConfBytes of the file, a line feed when the file's last byte is not one,
// and the terminating NUL.
constexpr size_t kWindowSize = 1024;
static_assert(kSetsConfBytes == kWindowSize - 3, "the window holds two line feeds and a NUL");
char g_sets_window[kWindowSize];

// "\n<identity>=" of the longest identity looked up (kMaxIdentity) fits the pattern buffer.
constexpr size_t kPatternSize = 20;

// The three parameters of a source's group, written with type 1 (32-bit integers). One record
// serves a whole call; only the values change from source to source.
class SourceRecord {
 public:
  SourceRecord(int32_t active, int32_t width, int32_t height)
      : active_(active), width_(width), height_(height) {}
  SourceRecord(const SourceRecord &) = delete;
  SourceRecord &operator=(const SourceRecord &) = delete;

  void set_active(int32_t active) { active_ = active; }
  void set_size(uint32_t width, uint32_t height) {
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
  }

  // Writes the group of `source`, creating it and its parameters when it is missing. Every
  // failure is logged; true when all three parameters were written.
  bool write(int source) {
    char group[kGroupNameSize];
    format_source_group(group, source);
    int written = sc_set_group(group, list_, kWriteFlags);
    if (written < 0) {
      if (sc_create_group(group, kGroupCapacity, kCreateFlags) < 0) {
        const int cause = errno;
        log(LOG_WARNING, "Can not create scache group! %m");
        errno = cause;
        log(LOG_ERR, "Could only set %d params, source %d: %m", written, source);
        return false;
      }
      written = sc_set_group(group, list_, kCreateParamsFlags);
      if (written < 0) {
        const int cause = errno;
        log(LOG_WARNING, "Can not create scache params! %m");
        errno = cause;
        log(LOG_ERR, "Could only set %d params, source %d: %m", written, source);
        return false;
      }
    }
    if (written >= 3) return true;
    log(LOG_ERR, "Could only set %d params, source %d: %m", written, source);
    return false;
  }

 private:
  int32_t active_, width_, height_;
  scache_param active_param_ = {"ACTIVE_SET", sizeof active_, &active_, 1};
  scache_param width_param_ = {"MAX_WIDTH", sizeof width_, &width_, 1};
  scache_param height_param_ = {"MAX_HEIGHT", sizeof height_, &height_, 1};
  scache_param *list_[4] = {&active_param_, &width_param_, &height_param_, nullptr};
};

// Reads up to `capacity` bytes from the start of fd, retrying interrupted reads, until the
// buffer is full or the file ends. Returns the count, or -1 on a read error.
ssize_t read_prefix(int fd, char *buffer, size_t capacity) {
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

// UTF-8 byte-order mark, which some editors write before the first line. It is never part of
// a hardware identity: left in place it would hide an entry on the first line, and a device
// whose entry is not found gets every set.
constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
constexpr size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;

// Fills the window from sets.conf and returns where its text begins (at a line feed); null
// when the file cannot be opened or read, or is not a regular file: the open never blocks (a
// FIFO would wait for a writer forever), and a FIFO, device or directory there counts as a
// missing file. A leading byte-order mark is skipped: the line feed goes in its last byte.
// *file_bytes: the bytes of the file read, the mark's included.
const char *load_sets_window(size_t *file_bytes) {
  const UniqueFd fd([] {
    int opened;
    do {
      opened = open_config(paths().sets_conf, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    } while (opened < 0 && errno == EINTR);
    return opened;
  }());
  if (fd.get() < 0) return nullptr;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  g_sets_window[0] = '\n';
  const ssize_t n = read_prefix(fd.get(), g_sets_window + 1, kSetsConfBytes);
  if (n < 0) return nullptr;
  *file_bytes = static_cast<size_t>(n);
  size_t end = 1 + static_cast<size_t>(n);
  if (g_sets_window[end - 1] != '\n') g_sets_window[end++] = '\n';
  g_sets_window[end] = '\0';
  size_t start = 0;
  if (static_cast<size_t>(n) >= kByteOrderMarkSize &&
      std::memcmp(g_sets_window + 1, kByteOrderMark, kByteOrderMarkSize) == 0) {
    start = kByteOrderMarkSize;
    g_sets_window[start] = '\n';
  }
  return g_sets_window + start;
}

}  // namespace

const char *sets_conf_value(const char *text, const char *identity, size_t *length) {
  const size_t identity_length = strnlen(identity, kMaxIdentity + 1);
  if (identity_length > kMaxIdentity) return nullptr;
  char pattern[kPatternSize];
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

const char *hardware_identity() { return bootblock_get("HWID"); }

SetsConfWindow read_sets_conf_window() {
  SetsConfWindow window = {nullptr, 0};
  window.text = load_sets_window(&window.file_bytes);
  return window;
}

namespace {

// The value of this hardware's entry inside the window (terminated in place), or nullptr
// when sets.conf, the identity or the entry is missing. Allocates nothing.
char *find_allowed_sets() {
  size_t file_bytes = 0;
  const char *text = load_sets_window(&file_bytes);
  if (text == nullptr) return nullptr;
  const char *identity = hardware_identity();
  if (identity == nullptr) return nullptr;
  size_t length = 0;
  const char *found = sets_conf_value(text, identity, &length);
  if (found == nullptr) return nullptr;
  char *value = g_sets_window + (found - g_sets_window);
  value[length] = '\0';
  return value;
}

void write_allowed_sets(char *value) {
  scache_param param = {"RESOLUTIONSET", std::strlen(value) + 1, value, 3};
  scache_param *list[] = {&param, nullptr};
  int written = sc_set_group(kAllowedSetsGroup, list, kWriteFlags);
  if (written > 0) return;
  if (written < 0) {
    if (sc_create_group(kAllowedSetsGroup, kGroupCapacity, kCreateFlags) < 0) {
      log(LOG_WARNING, "Can not create scache group! %m");
      log(LOG_ERR, "Could not write resolutionset allowed to status cache.");
      return;
    }
    written = sc_set_group(kAllowedSetsGroup, list, kCreateParamsFlags);
    if (written > 0) return;
    if (written < 0) log(LOG_WARNING, "Can not create scache params! %m");
  }
  log(LOG_ERR, "Could not write resolutionset allowed to status cache.");
}

}  // namespace

int fill_cache(int sources, const int *sets) {
  if (sources > 0 && sets == nullptr) {
    log(LOG_ERR, "No resolution sets given for %d sources", sources);
    return 1;
  }
  SourceRecord record(0, 0, 0);
  Error error;
  ConfSwitches switches;
  {
    ConfigFile key_file;
    load_resolution_conf(key_file, error.out(), &switches);
  }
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
    record.set_active(set);
    if (!record.write(source)) all_written = false;
  }
  if (all_written) log(LOG_INFO, "Added capture mode for %d sources", sources);
  return 1;
}

int fill_max_resolution_cache(int sources, const resolution_size *sizes) {
  if (sources > 0 && sizes == nullptr) {
    log(LOG_ERR, "No maximum sizes given for %d sources", sources);
    return 0;
  }
  SourceRecord record(0, 0, 0);
  ConfigFile key_file;
  load_maxresolution_conf(key_file);

  bool success = true;
  for (int source = 0; source < sources; ++source) {
    const resolution_size &size = sizes[source];
    record.set_size(size.width, size.height);
    char key[kMaxKeySize];
    if (!has_max_row(key_file, size.width, size.height, key)) {
      log(LOG_CRIT, "%s is missing in /usr/share/resolutions/maxresolution.conf", key);
      success = false;
    }
    if (!record.write(source)) success = false;
  }
  if (!success) return 0;
  log(LOG_INFO, "Added capture mode for %d sources", sources);
  return 1;
}

void fill_allowed_resolution_sets_cache() {
  char *value = find_allowed_sets();
  char all_sets[1] = {'\0'};
  if (value != nullptr) {
    log(LOG_INFO, "Allowed resolution sets: %s", value);
  } else {
    log(LOG_INFO, "Using all resolution sets");
    value = all_sets;
  }
  write_allowed_sets(value);
}

}  // namespace res
