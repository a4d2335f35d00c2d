// SPDX-License-Identifier: MIT
#include "served.h"

#include <cstdio>
#include <cstring>

#include "cache_folder.h"
#include "account/holders.h"
#include "account/core_view.h"
#include "declared.h"
#include "messages.h"
#include "account/explain.h"

namespace ctl {
namespace {

// The account's record state as the tool's, with the words for one that did not read.
RecordRead record_read(const res::RecordAccount &r, const std::string &what) {
  RecordRead read;
  switch (r.state) {
    case res::RecordState::kRead:
      read.state = RecordState::kRead;
      break;
    case res::RecordState::kNotProvisioned:
      read.state = RecordState::kNotProvisioned;
      read.error = what + " is not provisioned";
      break;
    case res::RecordState::kUnreadable:
      read.state = RecordState::kUnreadable;
      read.error = std::string("the status cache cannot be read (") + std::strerror(r.error) + ")";
      break;
    case res::RecordState::kOtherType:
      read.state = RecordState::kOtherType;
      read.error = r.error == 0 ? what + " is stored as a string, not a number"
                                : what + " is not of the type or size the library reads";
      break;
  }
  return read;
}

Cause cause_of(res::SetCause cause) {
  switch (cause) {
    case res::SetCause::kAsked:
    case res::SetCause::kFallbackAsked:
    case res::SetCause::kIndexingRow:
      return Cause::kNone;
    case res::SetCause::kDoesNotExist:
    case res::SetCause::kOutOfRange:
      return Cause::kDoesNotExist;
    case res::SetCause::kNotAllowed:
      return Cause::kNotAllowed;
    case res::SetCause::kRejected:
      return Cause::kRejected;
    case res::SetCause::kNotProvisioned:
      return Cause::kNotProvisioned;
    case res::SetCause::kStoreUnreadable:
      return Cause::kStoreUnreadable;
    case res::SetCause::kOtherType:
      return Cause::kOtherType;
    case res::SetCause::kIndexingCatchAll:
      return Cause::kNoListRow;
  }
  return Cause::kNone;
}

// Indexing mode: the list of the source whose maximum chose it, as loading read it.
void take_indexed_list(Served &s, const res::QueryAccount &a) {
  s.indexing = true;
  s.source = a.capture_mode;  // one capture mode per image source
  if (a.indexed == nullptr) return;
  SourceList &l = s.list;
  for (int i = 0; i < a.record_count; ++i)
    if (a.records[i].at_load)  // in indexing mode: the maximum that chose the list
      static_cast<RecordRead &>(l.maximum) = record_read(
          a.records[i], "the maximum size of source " + std::to_string(s.source));
  l.width = static_cast<unsigned>(a.indexed->maximum.width);
  l.height = static_cast<unsigned>(a.indexed->maximum.height);
  if (l.maximum.read()) {
    l.maximum.width = l.width;
    l.maximum.height = l.height;
  }
  l.key = a.indexed->key;
  l.file_loaded = a.maxresolution_loaded;
  l.row_found = a.indexed->row_found;
  l.list_text = a.indexed->list_text;
  if (!l.maximum.read()) {
    s.reason = l.maximum.error + ": the library uses " + l.key;
    s.cause = l.maximum.state == RecordState::kUnreadable ? Cause::kStoreUnreadable
                                                          : Cause::kNotProvisioned;
  } else if (s.cause == Cause::kNoListRow) {
    s.reason = std::string(l.file_loaded ? "maxresolution.conf has no row " + l.key
                                         : "maxresolution.conf cannot be loaded") +
               ": the list is only " + l.list_text;
  }
  s.fallback = s.cause != Cause::kNone;
}

// Why the set asked for (by number, or through ACTIVE_SET) does not answer.
std::string fallback_reason(const Served &s, const res::QueryAccount &a) {
  if (s.cause == Cause::kNotProvisioned || s.cause == Cause::kStoreUnreadable)
    return s.active.error;
  if (s.cause == Cause::kOtherType)
    return s.active.error + ": its bytes name set " +
           std::to_string(static_cast<unsigned>(s.active_set) + 1u);
  const std::string reason = why_not_served(a.asked_set).text;
  return a.active_followed ? "the active " + reason : reason;
}

// The tool's words for the core's account of one query.
Served from_account(const res::QueryAccount &a, int requested_set, const std::string &name) {
  Served s;
  s.channel = a.channel;
  s.source = a.source;
  s.requested_set = requested_set;
  s.requested_name = name;
  s.capture_mode = a.capture_mode;
  s.channel_configured = a.channel_configured;
  s.selection = {a.set_index, a.capture_mode, a.list};
  if (a.active_followed) {
    s.active = record_read(a.records[0], "ACTIVE_SET of source " + std::to_string(a.source));
    s.active_set = a.records[0].value;
    s.active_read = s.active.state == RecordState::kRead ||
                    (s.active.state == RecordState::kOtherType && a.records[0].error == 0);
    // The hint names the command that provisions it.
    if (s.active.state == RecordState::kNotProvisioned) note_unprovisioned();
  }
  s.cause = cause_of(a.cause);
  if (a.indexing) {
    take_indexed_list(s, a);
    if (s.reason.empty() && (requested_set != 0 || !name.empty()))
      s.reason = "indexing mode has one set";
    return s;
  }
  s.set = a.set_index + 1;
  s.fallback = a.fallback;
  if (s.fallback) s.reason = fallback_reason(s, a);
  else if (s.cause == Cause::kOtherType) s.reason = s.active.error;
  return s;
}

}  // namespace

resolution_entry Served::minimum(bool visible_only) const {
  return res::minimum_of(*selection.list, visible_only);
}

resolution_entry Served::default_entry() const { return res::default_of(selection); }

std::string Served::joined(uint32_t options) const {
  return res::joined_names(*selection.list, options);
}

const resolution_entry *Served::exact(const char *name) const {
  return res::exact_entry(*selection.list, name);
}

std::pair<int, int> Served::analytics(int pixels) const {
  const res::AnalyticsSize size = res::analytics_of(selection, pixels);
  return {size.width, size.height};
}

char *Served::motion() const { return res::motion_detection_of(selection); }

resolution_entry Served::widest_of_defaults_kind() const {
  return res::widest_of_defaults_kind(selection);
}

resolution_entry Served::narrowest_of_defaults_kind() const {
  return res::narrowest_of_defaults_kind(selection);
}

RecordRead active_set_record(int source, int *value) {
  return active_set_record(res::read_active_set_account(source), source, value);
}

RecordRead active_set_record(const res::RecordAccount &r, int source, int *value) {
  if (r.state == res::RecordState::kRead) *value = r.value;
  return record_read(r, "ACTIVE_SET of source " + std::to_string(source));
}

AllowedRecord allowed_record() {
  char value[res::kAllowedSetsSize];
  const res::RecordAccount account = res::read_allowed_sets_account(value);
  return allowed_record(account, value);
}

AllowedRecord allowed_record(const res::RecordAccount &account, const std::string &value) {
  AllowedRecord record;
  static_cast<RecordRead &>(record) = record_read(account, "RESOLUTIONSET");
  if (record.read()) record.value = value;
  if (record.state == RecordState::kNotProvisioned) record.error = "not provisioned";
  if (record.state == RecordState::kOtherType && account.error == 0) {
    // Initialization read it all the same: its bytes are the allowed sets.
    record.value = value;
    record.error = "RESOLUTIONSET of RESOLUTIONS_ALLOWED_SETS is stored as the integer " +
                   std::to_string(account.value) +
                   ", not as a string: initialization takes its bytes '" + printable(value) +
                   "' for the allowed sets";
  }
  return record;
}

bool source_record_exists(int source) { return res::source_group_exists(source); }

Reason why_not_served(int number) {
  const std::string set = "set " + std::to_string(number);
  if (number < 1 || number > core::kSetSlots)
    return {Cause::kDoesNotExist,
            set + " does not exist: sets are 1 to " + std::to_string(core::kSetSlots)};
  switch (res::slot_load(number)) {
    case res::SlotLoad::kLoaded:
      return {};
    case res::SlotLoad::kNotCounted:
    case res::SlotLoad::kMissing:
      return {Cause::kDoesNotExist, set + " does not exist in resolution.conf"};
    case res::SlotLoad::kNotAllowed:
      return {Cause::kNotAllowed, set_label(number) +
                                      " is not allowed on this hardware: the allowed sets are " +
                                      printable(core::allowed_sets_value())};
    case res::SlotLoad::kIncomplete:
    case res::SlotLoad::kRejected:
      break;
  }
  return {Cause::kRejected,
          set_label(number) + " was rejected while loading; run 'resolutionctl check'"};
}

std::string remedy(const Served &s) {
  switch (s.cause) {
    case Cause::kNotProvisioned:
      note_unprovisioned();  // the hint names the provisioning command of the mode
      return "";
    case Cause::kStoreUnreadable:
      return status_cache_remedy();
    case Cause::kDoesNotExist:
    case Cause::kNotAllowed:
    case Cause::kOtherType:
      return "provision an existing, allowed set with 'resolutionctl provision sets N,...'";
    case Cause::kRejected:
    case Cause::kNoListRow:
      return "see 'resolutionctl check'";
    case Cause::kNone:
      break;
  }
  return "";
}

std::string set_label(int number) {
  std::string label = "set " + std::to_string(number);
  std::string name = core::set_name(number);
  // The range test comes before names[number] is indexed. A loaded set without a Name stays a bare
  // "set 3", with no search in resolution.conf.
  if (name.empty() && number >= 1 && number <= core::kSetSlots && !core::set_loaded(number)) {
    const DeclaredSets declared = declared_sets();
    if (declared.exists(number)) name = declared.names[number];
  }
  if (!name.empty()) label += " (" + shown(name) + ")";
  return label;
}

std::string Served::set_label() const {
  if (indexing)
    return "the list of source " + std::to_string(source) + " for maximum " + list.key;
  return ctl::set_label(set);
}

// One ending at most is added, with a fallback first, then a plain reason, then the active set. If
// channel 5 is not configured and set 2 is active, the text is "channel 1 (channel 5 is not
// configured), set 2 (Panorama), the active set".
std::string Served::heading() const {
  std::string text = "channel " + std::to_string(answering_channel());
  if (!channel_configured)
    text += " (channel " + std::to_string(channel) + " is not configured)";
  text += ", " + set_label();
  if (fallback)
    text += indexing ? " (" + reason + ")" : ", the fallback (" + reason + ")";
  else if (!reason.empty())
    text += " (" + reason + ")";
  else if (!indexing && requested_set == 0 && requested_name.empty())
    text += ", the active set";
  return text;
}

Served serve(int channel, int requested_set) {
  res::QueryRequest request;
  request.channel = channel;
  request.set_number = requested_set;
  return from_account(res::explain_query(request), requested_set, "");
}

Served serve_name(int channel, const std::string &name) {
  res::QueryRequest request;
  request.channel = channel;
  request.set_name = name.c_str();
  const res::QueryAccount a = res::explain_query(request);
  Served s = from_account(a, 0, name);
  if (!s.fallback || a.indexing) return s;
  if (a.name_slot >= 0) {
    s.reason = why_not_served(a.name_slot + 1).text;
    return s;
  }
  // A set that was not read (not allowed) has no Name in the library: resolution.conf has.
  const DeclaredSets sets = declared_sets();
  const int declared = sets.named(name);
  const Reason why = why_not_served(declared);
  if (declared > 0 && why.cause != Cause::kDoesNotExist) {
    s.cause = why.cause;
    s.reason = why.text;
  } else {
    s.cause = Cause::kDoesNotExist;
    s.reason = "no set is named '" + shown(name) + "'" + sets.suggestion(name);
  }
  return s;
}

Served serve_source(int source) {
  // Channel source + 1 reads the source's ACTIVE_SET.
  return serve(source + 1, 0);
}

void add_served(JsonDocument &doc, const Served &s) {
  json_builder_set_member_name(doc.builder(), "served");
  add_served_object(doc, s);
}

void add_served_object(JsonDocument &doc, const Served &s) {
  JsonBuilder *b = doc.builder();
  json_builder_begin_object(b);
  doc.member("channel", s.answering_channel());
  doc.member("requested_channel", s.channel);
  doc.member("capture_mode", s.capture_mode);
  doc.member("source", s.source);
  doc.member("set", s.set);
  const std::string name = core::set_name(s.set);
  doc.member("set_name", name.empty() ? nullptr : utf8_or_printable(name).c_str());
  if (s.requested_set != 0)
    doc.member("requested_set", s.requested_set);
  else
    doc.member_null("requested_set");
  if (s.requested_set == 0 && s.requested_name.empty() && s.active_read)
    doc.member("active_set", static_cast<gint64>(static_cast<unsigned>(s.active_set) + 1u));
  else
    doc.member_null("active_set");
  doc.member_bool("fallback", s.fallback);
  doc.member("reason", s.reason.empty() ? nullptr : s.reason.c_str());
  json_builder_end_object(b);
}

void print_heading(bool no_header, const Served &served, const std::string &tail) {
  if (!no_header) std::printf("%s%s\n", served.heading().c_str(), tail.c_str());
}

}  // namespace ctl
