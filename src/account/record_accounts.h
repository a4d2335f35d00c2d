// SPDX-License-Identifier: MIT
// How the shared records read, for the account of what the library did (account/explain.h)
// and for resolutionctl. Internal archive only: queries read the records through
// scache/records.h and never ask how a read failed.
#pragma once

#include "scache/records.h"

namespace res {

// How a status-cache record read.
enum class RecordState {
  kRead,
  kNotProvisioned,  // no such group, or no such parameter in it
  kUnreadable,      // the store cannot be read
  kOtherType,       // stored as a type the library does not read it as, or too long for it
};

// One record that an answer rests on, read by a query or by the load that built the lists
// (indexing mode's maximum sizes, the allowed sets).
struct RecordAccount {
  char group[kGroupNameSize];
  const char *parameters;  // "ACTIVE_SET", "MAX_WIDTH, MAX_HEIGHT", "RESOLUTIONSET"
  RecordState state;
  int error;          // errno of a read that failed, else 0
  bool at_load;       // read by initialization, not by the query
  int value;          // ACTIVE_SET as read (its bytes, for a string of up to three);
                      // RESOLUTIONSET stored as an integer: the integer
  int width, height;  // MAX_WIDTH, MAX_HEIGHT: the maximum read, or 1920x1080 in its place
};

// An account of `parameters` of `group` with nothing read yet (state kRead, every number 0).
RecordAccount record_account(const char *group, const char *parameters);

// The state of a read that failed, from errno after it.
RecordState state_of_failed_read(int error);

// Whether a source's ACTIVE_SET is stored as an integer. Queries read it as any type, so a
// string of up to three bytes reads as the bytes it holds.
bool active_set_stored_as_integer(const char (&group)[kGroupNameSize]);

// The account of a read of a source's ACTIVE_SET that gave `read`, errno `error` after it and
// `value` (the caller's int, written only by a read that succeeded).
RecordAccount active_set_account(int source, bool read, int error, int value);

// A source's ACTIVE_SET, read as every query reads it.
RecordAccount read_active_set_account(int source);

// RESOLUTIONSET read as initialization reads it, into value ("" when it did not read). A
// record that reads but is not stored as a string is kOtherType, with value still holding the
// bytes that initialization takes for the allowed sets, and the account's value the number
// when it is stored as an integer.
RecordAccount read_allowed_sets_account(char (&value)[kAllowedSetsSize]);

// Whether the group of an image source exists, with any of its parameters.
bool source_group_exists(int source);

}  // namespace res
