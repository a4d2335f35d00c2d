// SPDX-License-Identifier: MIT
// Which set and which channel answer a query, in the tool's words: the library's own account
// of the query (account/explain.h), which runs the frame of every exported query and says what
// it read and chose. Every answer of the tool names what served it, and why a fallback did;
// every subcommand words the causes from here.
#pragma once

#include <resolution.h>

#include <string>
#include <utility>

#include "output.h"
#include "account/explain.h"
#include "cache_folder.h"

namespace ctl {

// How a shared record read, in the tool's words (the library's account: account/record_accounts.h).
enum class RecordState {
  kRead,
  kNotProvisioned,  // no such group or parameter
  kUnreadable,      // the store itself cannot be read
  kOtherType,       // stored as another type than the library reads, or too long for it
};

// Why a record was not read, for messages; "" for kRead.
struct RecordRead {
  RecordState state = RecordState::kNotProvisioned;
  std::string error;
  bool read() const { return state == RecordState::kRead; }
};

// A source's ACTIVE_SET, read as every query reads it; *value written when it read.
RecordRead active_set_record(int source, int *value);
// The same of an account of such a read.
RecordRead active_set_record(const res::RecordAccount &account, int source, int *value);

// RESOLUTIONSET as initialization reads it: value is what it takes for the allowed sets,
// also for a record stored as another type than a string (read, but kOtherType).
struct AllowedRecord : RecordRead {
  std::string value;
  bool filters() const { return read() || (state == RecordState::kOtherType && !value.empty()); }
};
AllowedRecord allowed_record();
// The same of an account of such a read (value: the bytes it read).
AllowedRecord allowed_record(const res::RecordAccount &account, const std::string &value);

// The maximum size of an image source as initialization read it in indexing mode.
struct MaximumRecord : RecordRead {
  unsigned width = 0, height = 0;
};

// Whether the group of an image source exists, with any of its parameters.
bool source_record_exists(int source);

// Why a set or a source's list is not what was asked for.
enum class Cause {
  kNone,
  kDoesNotExist,     // no such set in resolution.conf (or outside 1..9)
  kNotAllowed,       // RESOLUTIONSET does not allow it on this hardware
  kRejected,         // it did not load (rejected, or loading stopped before it)
  kNotProvisioned,   // the status cache holds no record for the source
  kStoreUnreadable,  // the status cache cannot be read
  kNoListRow,        // indexing mode: maxresolution.conf has no row for the maximum
  kOtherType,        // ACTIVE_SET is stored as a string: the set its bytes name answers
};

struct Reason {
  Cause cause = Cause::kNone;
  std::string text;  // "" for kNone
};

// Indexing mode: the list of one image source, chosen by its maximum size as loading read it.
struct SourceList {
  MaximumRecord maximum;
  unsigned width = 0, height = 0;  // the maximum initialization uses
  std::string key;                 // "3840x2160"
  bool file_loaded = false;        // maxresolution.conf loaded
  bool row_found = false;          // the key is a row of its [MaxResolution]
  std::string list_text;           // the names of the list that the row (or the size) gave
};

struct Served {
  int channel = 1;         // as asked
  bool channel_configured = true;
  int capture_mode = 0;    // what the library maps the channel to
  int source = 0;
  int requested_set = 0;   // 0: the source's active set
  std::string requested_name;  // --set-name, when the set was asked for by its Name
  bool active_read = false;
  int active_set = 0;      // ACTIVE_SET when read
  RecordRead active;       // how ACTIVE_SET was read
  int set = 1;             // the set number that answers
  bool fallback = false;
  Cause cause = Cause::kNone;
  std::string reason;      // why the fallback set answers ("" when it does not)
  bool indexing = false;
  SourceList list;         // indexing mode: the source's list
  // The set, capture mode and list that answer, from the same pass of the library's frame
  // as all of the above: every answer of a query subcommand is taken from it.
  res::Selection selection{0, 0, nullptr};
  const resolution_entry *entries() const { return selection.list->data(); }
  // The library's answers on that list: the minimum (last, or last visible, entry), the
  // default (logged as the library logs it), the names joined as the resolution-string
  // query joins them, the first entry named exactly `name` (null for none), and the two
  // availability tests on it (visible; small enough for every codec).
  resolution_entry minimum(bool visible_only) const;
  resolution_entry default_entry() const;
  std::string joined(uint32_t options) const;
  const resolution_entry *exact(const char *name) const;
  static bool available(const resolution_entry *found) { return res::available_entry(found); }
  static bool for_all_codecs(const resolution_entry *found) {
    return res::entry_for_all_codecs(found);
  }
  // The analytics size for a pixel budget, and the motion-detection size ("WxH", newly
  // allocated with malloc(); the caller frees it), both on that list.
  std::pair<int, int> analytics(int pixels) const;
  char *motion() const;
  // The widest and the narrowest entry whose flags word is the default's.
  resolution_entry widest_of_defaults_kind() const;
  resolution_entry narrowest_of_defaults_kind() const;

  // The channel whose list answers: the one asked for, or 1 for one outside the range.
  int answering_channel() const { return channel_configured ? channel : 1; }
  // "set 2 (Panorama)"; in indexing mode "the list of source 1 for maximum 2592x1944".
  std::string set_label() const;
  // "channel 2, set 2 (Panorama), the active set", with the fallback and its reason, for
  // the heading line of an answer.
  std::string heading() const;
};

// Needs the library initialized. requested_set 0 follows the source's ACTIVE_SET.
Served serve(int channel, int requested_set);
// The set that answers a query for the set of that Name (letter case counts).
Served serve_name(int channel, const std::string &name);
// The set that answers for one image source, following its ACTIVE_SET.
Served serve_source(int source);

// "set N (Name)" for any set number; the Name from resolution.conf when the set was not read.
std::string set_label(int number);
// Why set `number` does not answer a query (kNone when it does).
Reason why_not_served(int number);
// The command that mends a cause, for hints; "" when there is none (a record that is not
// provisioned is noted for the provisioning hint instead).
std::string remedy(const Served &served);
// {"channel", "requested_channel", "capture_mode", "source", "set", "set_name", "fallback",
//  "reason", "active_set"} as the member "served".
void add_served(JsonDocument &doc, const Served &served);
// The same object as an array element or where the member's name is set.
void add_served_object(JsonDocument &doc, const Served &served);
// The heading line of a human answer, unless --no-header.
void print_heading(bool no_header, const Served &served, const std::string &tail = "");

}  // namespace ctl
