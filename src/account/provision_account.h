// SPDX-License-Identifier: MIT
// The account of provisioning: what the device's provisioning functions read, looked up and
// wrote, and what the records read back. Each account runs the very bodies that the exported
// functions run (provision/provision_steps.h) with a trace that writes each step down, so it
// cannot tell another story than the device's. Internal archive only: for resolutionctl,
// which words the account; the device library never has it.
#pragma once

#include <resolution.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "account/record_accounts.h"
#include "provision/provision.h"

namespace res {

// ---- sets.conf and the allowed sets

// What became of sets.conf.
enum class SetsConfState {
  kRead,
  kMissing,     // it could not be opened with ENOENT
  kNotRegular,  // a folder, FIFO, device or socket stands there: taken for a missing file
  kUnreadable,  // it could not be opened (other than ENOENT) or read
};

struct SetsConfAccount {
  SetsConfState state = SetsConfState::kMissing;
  int error = 0;           // errno of the open, stat or read that failed
  unsigned mode = 0;       // kNotRegular: the st_mode found
  // kRead: the bytes of the file that the window holds, as read (a byte-order mark and NUL
  // bytes included); the window ends after window_end() of them.
  std::string bytes;
  bool byte_order_mark = false;
  // Where the text that the lookup searches ends, as an offset in the file: the first NUL
  // byte of the window, else the window's end.
  size_t text_end = 0;
  // The text that the lookup searches: its leading line feed, the file's bytes (after a
  // byte-order mark) up to text_end, a line feed when the last byte read is not one.
  std::string text;
  // look_up_allowed_sets() only: the file's bytes after the window (at most the cap it was
  // given), read on from the same descriptor; beyond_complete false when the file goes on.
  std::string beyond;
  bool beyond_complete = true;

  size_t window_end() const { return bytes.size(); }
};

// How an identity's entry was looked up in the window.
enum class EntryLookup {
  kNotLookedUp,      // no window (sets.conf not read) or no identity
  kFound,
  kNone,             // no line of the window begins with "<identity>="
  kIdentityTooLong,  // longer than kMaxIdentity characters: never looked up
};

struct SetsConfEntry {
  EntryLookup lookup = EntryLookup::kNotLookedUp;
  int line = 0;            // 1-based line of the file
  size_t line_start = 0;   // offset in the file of the line's first byte
  size_t value_start = 0;  // offset in the file of the value's first byte
  std::string line_text;   // the entry as the window holds it: identity, '=', value
  std::string value;       // the value taken: the rest of the line in the window, unchanged
  bool carriage_return = false;  // the value ends with a CR (a CR LF line end)
  bool cut = false;        // the value ends at the window's end while its line goes on
};

// The provisioning of the allowed sets.
struct AllowedSetsAccount {
  // The hardware identity: bootblock_get("HWID") and errno after it. Provisioning asks for it
  // once sets.conf is read; when it is not (identity_from_lookup false), the account asks as
  // provisioning does, so that both can be told.
  bool identity_read = false;
  bool identity_from_lookup = false;
  std::string identity;
  int identity_error = 0;
  SetsConfAccount sets_conf;
  SetsConfEntry entry;  // the identity's
  // What was written as RESOLUTIONSET ("" for all sets) and how; what reading it back gave
  // (as initialization reads it: at most kAllowedSetsSize - 1 characters).
  bool wrote = false;
  std::string written;
  GroupWrite write;
  RecordAccount read_back = record_account(kAllowedSetsGroup, "RESOLUTIONSET");
  std::string read_back_value;
};

// libs_resolution_fill_allowed_resolution_sets_cache() with its account; it logs as it does.
AllowedSetsAccount provision_allowed_sets();

// The lookup alone, writing nothing and logging nothing: what provisioning would find now.
// The bytes of sets.conf after the window are read on, up to beyond_cap.
AllowedSetsAccount look_up_allowed_sets(size_t beyond_cap);

// The entry that provisioning's lookup finds for `identity` in a window of an account
// (any identity, not only this hardware's): the device's lookup code on the same text.
SetsConfEntry sets_conf_entry(const SetsConfAccount &sets_conf, const std::string &identity);

// ---- the groups of the image sources

struct SourceProvision {
  int asked = 0;          // fill_cache: the set given for the source (0-based)
  int active_set = 0;     // ACTIVE_SET written
  uint32_t width = 0, height = 0;  // MAX_WIDTH, MAX_HEIGHT written
  bool has_row = false;   // fill_max_resolution_cache: maxresolution.conf has the size's row
  std::string key;        // that row's key, "<width>x<height>"
  GroupWrite write;
  RecordAccount read_back = record_account("", "");  // ACTIVE_SET read as queries read it
};

struct SourcesAccount {
  int result = 0;          // what the exported function returns
  bool resolution_conf_error = false;  // fill_cache: resolution.conf did not read cleanly
  bool indexing = false;   // fill_cache: it configures indexing mode: nothing written
  std::vector<SourceProvision> sources;
};

// libs_resolution_fill_cache() and libs_resolution_fill_max_resolution_cache() with their
// accounts; they log as those do.
SourcesAccount provision_active_sets(int sources, const int *sets);
SourcesAccount provision_max_sizes(int sources, const resolution_size *sizes);

}  // namespace res
