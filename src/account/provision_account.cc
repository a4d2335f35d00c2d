// SPDX-License-Identifier: MIT
// The account of provisioning: the bodies of provision/provision_steps.h run with traces that
// write each step down. Internal archive only.
#include "account/provision_account.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "provision/provision_steps.h"

namespace res {
namespace {

using provision_detail::kByteOrderMark;
using provision_detail::kByteOrderMarkSize;

// The file offset of the window text's byte at `at` (text[0] is the leading line feed, in
// place of the mark's last byte when there is one).
size_t file_offset(const SetsConfAccount &s, size_t at) {
  return at - 1 + (s.byte_order_mark ? kByteOrderMarkSize : 0);
}

// The entry whose value the lookup found at `value` (length bytes) in `text`, the window's
// text of the account.
SetsConfEntry entry_at(const SetsConfAccount &s, const char *text, size_t identity_length,
                       const char *value, size_t length) {
  SetsConfEntry e;
  e.lookup = EntryLookup::kFound;
  const char *line_feed = value - identity_length - 2;  // the one before the identity
  e.line = 1 + static_cast<int>(std::count(text, line_feed, '\n'));
  e.line_start = file_offset(s, static_cast<size_t>(line_feed - text) + 1);
  e.value_start = file_offset(s, static_cast<size_t>(value - text));
  e.line_text.assign(line_feed + 1, value + length);
  e.value.assign(value, length);
  e.carriage_return = length > 0 && value[length - 1] == '\r';
  // The line goes on in the file when the byte after the window is not its line feed.
  e.cut = e.value_start + length == s.window_end() && !s.beyond.empty() && s.beyond[0] != '\n';
  return e;
}

class AllowedTrace {
 public:
  static constexpr bool kOn = true;
  AllowedTrace(AllowedSetsAccount *account, size_t beyond_cap)
      : a_(*account), s_(account->sets_conf), beyond_cap_(beyond_cap) {}

  void sets_conf_unopened(int error) {
    s_.state = error == ENOENT ? SetsConfState::kMissing : SetsConfState::kUnreadable;
    s_.error = error;
  }
  void sets_conf_not_regular(unsigned mode) {
    s_.state = SetsConfState::kNotRegular;
    s_.mode = mode;
  }
  void sets_conf_unread(int error) {
    s_.state = SetsConfState::kUnreadable;
    s_.error = error;
  }
  void sets_conf_read(int fd, const char *text, size_t file_bytes, bool byte_order_mark) {
    s_.state = SetsConfState::kRead;
    s_.byte_order_mark = byte_order_mark;
    // The window's copy of the mark lost its last byte to the leading line feed.
    const size_t mark = byte_order_mark ? kByteOrderMarkSize : 0;
    s_.bytes.assign(kByteOrderMark, mark);
    s_.bytes.append(text + 1, file_bytes - mark);
    s_.text_end = std::min(s_.bytes.find('\0', mark), file_bytes);
    s_.text = text;
    read_beyond(fd);
  }
  void identity(const char *identity, int error) {
    a_.identity_from_lookup = true;
    record_identity(&a_, identity, error);
  }
  void entry(const char *text, const char *value, size_t length) {
    if (value == nullptr) {
      a_.entry.lookup = a_.identity.size() > kMaxIdentity ? EntryLookup::kIdentityTooLong
                                                           : EntryLookup::kNone;
      return;
    }
    a_.entry = entry_at(s_, text, a_.identity.size(), value, length);
  }
  void allowed_written(const char *value, const GroupWrite &written) {
    a_.wrote = true;
    a_.written = value;
    a_.write = written;
  }

  static void record_identity(AllowedSetsAccount *a, const char *identity, int error) {
    a->identity_read = identity != nullptr;
    a->identity = identity ? identity : "";
    a->identity_error = identity ? 0 : error;
  }

 private:
  // The bytes after the window, read on from where provisioning's read stopped.
  void read_beyond(int fd) {
    char buffer[4096];
    while (s_.beyond.size() < beyond_cap_) {
      const ssize_t n =
          read(fd, buffer, std::min(sizeof buffer, beyond_cap_ - s_.beyond.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      s_.beyond.append(buffer, static_cast<size_t>(n));
    }
    char probe;
    ssize_t n;
    do {
      n = read(fd, &probe, 1);
    } while (n < 0 && errno == EINTR);
    s_.beyond_complete = n == 0;
  }

  AllowedSetsAccount &a_;
  SetsConfAccount &s_;
  size_t beyond_cap_;
};

// The identity when the lookup did not ask for it (sets.conf not read): asked as the lookup
// asks.
void complete_identity(AllowedSetsAccount *a) {
  if (a->identity_from_lookup) return;
  errno = 0;
  const char *identity = bootblock_get("HWID");
  AllowedTrace::record_identity(a, identity, errno);
}

class SourcesTrace {
 public:
  static constexpr bool kOn = true;
  explicit SourcesTrace(SourcesAccount *account) : a_(*account) {}

  void switches(bool error, int indexing_mode) {
    a_.resolution_conf_error = error;
    a_.indexing = !error && indexing_mode == 1;
  }
  void active_set(int source, int asked, int set) {
    at(source).asked = asked;
    at(source).active_set = set;
  }
  void max_size(int source, uint32_t width, uint32_t height, bool has_row, const char *key) {
    SourceProvision &p = at(source);
    p.width = width;
    p.height = height;
    p.has_row = has_row;
    p.key = key;
  }
  void source_written(int source, const GroupWrite &written) { at(source).write = written; }

 private:
  SourceProvision &at(int source) {
    if (a_.sources.size() <= static_cast<size_t>(source))
      a_.sources.resize(static_cast<size_t>(source) + 1);
    return a_.sources[static_cast<size_t>(source)];
  }
  SourcesAccount &a_;
};

// One of the per-source functions, fill(trace), with its account; each source's ACTIVE_SET
// is read back as queries read it.
template <class Fill>
SourcesAccount provision_sources(Fill fill) {
  SourcesAccount account;
  SourcesTrace trace(&account);
  account.result = fill(trace);
  for (size_t i = 0; i < account.sources.size(); ++i)
    account.sources[i].read_back = read_active_set_account(static_cast<int>(i));
  return account;
}

}  // namespace

AllowedSetsAccount provision_allowed_sets() {
  AllowedSetsAccount account;
  // One byte beyond the window tells whether its last line goes on.
  AllowedTrace trace(&account, 1);
  fill_allowed_resolution_sets_cache(trace);
  complete_identity(&account);
  char value[kAllowedSetsSize];
  account.read_back = read_allowed_sets_account(value);
  account.read_back_value = value;
  return account;
}

AllowedSetsAccount look_up_allowed_sets(size_t beyond_cap) {
  AllowedSetsAccount account;
  AllowedTrace trace(&account, beyond_cap);
  find_allowed_sets(trace);
  complete_identity(&account);
  return account;
}

SetsConfEntry sets_conf_entry(const SetsConfAccount &sets_conf, const std::string &identity) {
  SetsConfEntry e;
  if (sets_conf.state != SetsConfState::kRead) return e;
  if (identity.size() > kMaxIdentity) {
    e.lookup = EntryLookup::kIdentityTooLong;
    return e;
  }
  size_t length = 0;
  const char *text = sets_conf.text.c_str();
  const char *value = sets_conf_value(text, identity.c_str(), &length);
  if (value == nullptr) {
    e.lookup = EntryLookup::kNone;
    return e;
  }
  return entry_at(sets_conf, text, identity.size(), value, length);
}

SourcesAccount provision_active_sets(int sources, const int *sets) {
  return provision_sources([&](SourcesTrace &trace) { return fill_cache(sources, sets, trace); });
}

SourcesAccount provision_max_sizes(int sources, const resolution_size *sizes) {
  return provision_sources(
      [&](SourcesTrace &trace) { return fill_max_resolution_cache(sources, sizes, trace); });
}

}  // namespace res
