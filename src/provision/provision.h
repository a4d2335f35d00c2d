// SPDX-License-Identifier: MIT
// Provisioning of the shared status-cache records, done by the device's provisioning process
// before other processes query:
//   - each image source's group "RESOLUTIONS_IS<source>" with its active set (resolution-set
//     mode) or its maximum sensor size (indexing mode);
//   - "RESOLUTIONS_ALLOWED_SETS" with the sets that sets.conf allows for the hardware
//     identity.
// None of these initializes the library or touches loaded lists. They take no lock: call
// them from one thread, while no other thread of the process uses the library.
//
// sets.conf is plain text, read as raw bytes (only its first 1021 bytes count, a NUL byte
// ends it early). An entry is a line "<identity>=<value>"; the identity is compared byte for
// byte with bootblock_get("HWID"), the first matching line counts, and its value is the rest
// of the line unchanged (blanks and a carriage return included): set numbers 1..kSetSlots
// joined by ','. Every other line is ignored. No entry, or an empty value, allows all sets.
#pragma once

#include <resolution.h>

#include <cstddef>

namespace res {

// How much of sets.conf is looked at: its first kSetsConfBytes bytes, and entries of
// identities up to kMaxIdentity characters (a longer identity is never looked up).
constexpr size_t kSetsConfBytes = 1021;
constexpr size_t kMaxIdentity = 16;

// Writes sets[i] (0 when outside 0..kSetSlots - 1) as ACTIVE_SET with maximum sizes 0 for every source
// index below `sources`. Returns 0 without writing when resolution.conf reads cleanly and
// configures indexing mode; otherwise 1, even when a write failed. What it reads of
// resolution.conf decides only what it writes: the process state is left as it was.
// sets == nullptr with sources > 0 logs an error and returns 1 with nothing written.
int fill_cache(int sources, const int *sets);

// Writes sizes[i] as MAX_WIDTH/MAX_HEIGHT with ACTIVE_SET 0 for every source index below
// `sources`. Returns 1 when every size is a key of maxresolution.conf and every group was
// written in full (also when sources <= 0), else 0. sizes == nullptr with sources > 0 logs an
// error and returns 0 with nothing written.
int fill_max_resolution_cache(int sources, const resolution_size *sizes);

// Writes RESOLUTIONSET: the value of this hardware's sets.conf entry, or "" for all sets.
void fill_allowed_resolution_sets_cache();

// The device's hardware identity, as provisioning looks its sets.conf entry up: the bootblock's
// "HWID" value (the library's own copy, valid until the next call), or null with errno set by
// the bootblock library when it has none.
const char *hardware_identity();

// For an account of sets.conf (the device reads it only through the call above):
// the window that provisioning looks entries up in, read now as that call reads it. text
// begins at its leading line feed (after a byte-order mark, which is skipped) and ends with a
// NUL; null when the file is missing, not a regular file or cannot be read. file_bytes: the
// bytes of the file that it holds, the mark's included (at most kSetsConfBytes).
struct SetsConfWindow {
  const char *text;
  size_t file_bytes;
};
SetsConfWindow read_sets_conf_window();
// The value that provisioning takes for `identity` from a window's text, found as that of the
// device's identity is: its first entry, up to the line's end or the window's. Null when the
// text has none or the identity is longer than kMaxIdentity; *length: the value's bytes.
const char *sets_conf_value(const char *text, const char *identity, size_t *length);

}  // namespace res
