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

// How one status-cache group was written: the status cache's results in the order called
// (kNotCalled for those not called) and errno after the last of them.
struct GroupWrite {
  static constexpr int kNotCalled = -1000;
  int set = kNotCalled;         // sc_set_group with flags 0
  int create = kNotCalled;      // sc_create_group, after a negative `set`
  int set_params = kNotCalled;  // sc_set_group with flags 2, after `create` succeeded
  int error = 0;
  bool written = false;         // every parameter was written
};

// The provisioning functions behind the exported ones, with their rules (one process-wide
// window for sets.conf, nothing allocated on that path), are templates over a trace:
// provision/provision_steps.h.
//   fill_cache(sources, sets, trace): writes sets[i] (0 when outside 0..kSetSlots - 1) as
//     ACTIVE_SET with maximum sizes 0 for every source index below `sources`. Returns 0
//     without writing when resolution.conf reads cleanly and configures indexing mode;
//     otherwise 1, even when a write failed. What it reads of resolution.conf decides only
//     what it writes. sets == nullptr with sources > 0 logs an error and returns 1.
//   fill_max_resolution_cache(sources, sizes, trace): writes sizes[i] as MAX_WIDTH/MAX_HEIGHT
//     with ACTIVE_SET 0. Returns 1 when every size is a key of maxresolution.conf and every
//     group was written in full (also when sources <= 0), else 0. sizes == nullptr with
//     sources > 0 logs an error and returns 0 with nothing written.
//   fill_allowed_resolution_sets_cache(trace): writes RESOLUTIONSET: the value of this
//     hardware's sets.conf entry, or "" for all sets; find_allowed_sets(trace) is its lookup.

// The value that provisioning takes for `identity` from the window's text (which begins with
// a line feed and ends with a NUL): its first entry, up to the line's end or the text's. Null
// when the text has none or the identity is longer than kMaxIdentity; *length: the value's
// bytes.
const char *sets_conf_value(const char *text, const char *identity, size_t *length);

}  // namespace res
