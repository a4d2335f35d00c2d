// SPDX-License-Identifier: MIT
// The account of a channel query: the answer and, from the same call, how it was chosen. It
// runs the frame that every exported query runs (query/frame.h) with a trace that writes
// down each step, so the account cannot tell another story than the answer: the capture mode
// and image source, the set asked for and the set that answers with the cause of a fallback,
// and every status-cache record read with its state. Internal archive only: for
// resolutionctl, which words the account; the device library never has it.
#pragma once

#include <resolution.h>

#include "account/load_account.h"
#include "account/record_accounts.h"
#include "config/state.h"
// What answers from the list the account selects: the same functions the exported queries
// answer with once their frame has selected it.
#include "analytics/analytics.h"
#include "query/list_strings.h"
#include "query/queries.h"

namespace res {

// Why the set that answers is the one it is.
enum class SetCause {
  kAsked,            // the set asked for (or the active set) answers
  kFallbackAsked,    // set number 0 asks for the source's fallback set
  kDoesNotExist,     // no such set in resolution.conf, or no set carries the Name
  kNotAllowed,       // RESOLUTIONSET does not allow it
  kRejected,         // it did not load: rejected, incomplete, or loading stopped before it
  kNotProvisioned,   // the source's ACTIVE_SET record is missing
  kStoreUnreadable,  // the status cache cannot be read
  kOtherType,        // ACTIVE_SET is stored as another type: the set its bytes name
  kOutOfRange,       // ACTIVE_SET, or the number asked for, names no set slot
  kIndexingRow,      // indexing mode: maxresolution.conf's row for the source's maximum
  kIndexingCatchAll, // indexing mode: no row (or no file): the catalogue's first size
                     // that fits
};

struct QueryRequest {
  int channel = 1;
  int set_number = 0;              // 0: the source's active set
  const char *set_name = nullptr;  // non-null: the set of that Name (set_number unused)
};

struct QueryAccount {
  int channel = 1;        // as asked
  const char *set_name = nullptr;  // as asked
  int source = 0;         // the image source the channel maps to
  int capture_mode = 0;   // in the set that answers
  bool channel_configured = true;  // false: the set has no capture mode for the channel
  int asked_set = 0;      // the set number looked for (ACTIVE_SET + 1 when following it)
  int name_slot = -1;     // by Name: the slot that carries it, -1 for none
  bool active_followed = false;  // the source's ACTIVE_SET was read by this call
  int set_index = 0;      // the slot that answers
  bool fallback = false;  // the source's fallback set answers
  bool indexing = false;
  SetCause cause = SetCause::kAsked;
  SlotLoad asked_load = SlotLoad::kLoaded;  // what loading made of the asked-for set
  const ModeList *list = nullptr;           // the list that answers; never null
  int default_entry = -1;  // the entry the default query answers with, -1: not valid
  // In the order read: ACTIVE_SET when followed, and the load's reads the answer rests on
  // (RESOLUTIONSET; in indexing mode the source's maximum).
  RecordAccount records[3];
  int record_count = 0;
  // The indexing mode's source whose maximum chose the list, and how.
  const SourceAccount *indexed = nullptr;
  bool maxresolution_loaded = false;
};

// Needs the library initialized. The answer and its account, from one pass of the frame.
QueryAccount explain_query(const QueryRequest &request);

// The account of the allowed-sets record as initialization read it.
RecordAccount allowed_sets_account();

// What loading made of set number `number` (1..kSetSlots; kNotCounted outside).
SlotLoad slot_load(int number);

}  // namespace res
