// SPDX-License-Identifier: MIT
// The account of a channel query: the frame of query/frame.h run with a trace that writes
// down each of its steps. Internal archive only.
#include "account/explain.h"

#include "query/frame.h"

namespace res {
namespace {

// Returns a reference to the stored element, not to the argument, so it is good for as long as the
// account stays in place. The array has three places and no bounds check: a new kind of record has
// to fit in them.
RecordAccount &add_record(QueryAccount &account, RecordAccount record) {
  return account.records[account.record_count++] = record;
}

// Handed to the frame's functions, which call these methods as they take each step. chose() has to
// come after the steps it explains, because the cause is worked out from what active_set(),
// asked() and named() stored.
class Trace {
 public:
  static constexpr bool kOn = true;
  explicit Trace(QueryAccount *account) : a_(*account) {}

  void active_set(int source, bool read, int error, int value) {
    a_.active_followed = true;
    // Points into the account's own records; null means that ACTIVE_SET was not followed.
    active_ = &add_record(a_, active_set_account(source, read, error, value));
    active_unread_ = !read;
  }
  void asked(int set_number) { a_.asked_set = set_number; }
  void named(int slot) { a_.name_slot = slot; }
  void indexing() { a_.indexing = true; }
  void chose(int slot, bool fallback) {
    a_.set_index = slot;
    // An ACTIVE_SET that did not read leaves the frame's 0, which asks for set 1: whatever
    // answers, it answers in place of the provisioned set.
    a_.fallback = fallback || active_unread_;
    a_.cause = a_.fallback ? cause_of_fallback() : SetCause::kAsked;
    // Overrides the cause just set, whether or not a fallback answers, since the odd record type
    // is what decided the set.
    if (active_ != nullptr && active_->state == RecordState::kOtherType)
      a_.cause = SetCause::kOtherType;
  }

 private:
  // The order matters. An unread ACTIVE_SET comes first, as the set number then says nothing about
  // a real request; next a Name, then the number. active_unread_ is set only together with
  // active_, so the pointer is not null here.
  SetCause cause_of_fallback() const {
    if (active_unread_) {
      if (active_->state == RecordState::kNotProvisioned) return SetCause::kNotProvisioned;
      if (active_->state == RecordState::kUnreadable) return SetCause::kStoreUnreadable;
      return SetCause::kOtherType;
    }
    if (a_.set_name != nullptr) {
      if (a_.name_slot < 0) return SetCause::kDoesNotExist;
      // slot_load() takes a set number, so slot 2 is passed as 3.
      return cause_of_load(slot_load(a_.name_slot + 1));
    }
    // Following ACTIVE_SET, set number 0 comes of an ACTIVE_SET of -1.
    if (a_.asked_set == 0) return active_ != nullptr ? SetCause::kOutOfRange : SetCause::kFallbackAsked;
    if (slot_of_set(a_.asked_set) < 0) return SetCause::kOutOfRange;
    return cause_of_load(slot_load(a_.asked_set));
  }
  static SetCause cause_of_load(SlotLoad load) {
    switch (load) {
      case SlotLoad::kNotCounted:
      case SlotLoad::kMissing:
        return SetCause::kDoesNotExist;
      case SlotLoad::kNotAllowed:
        return SetCause::kNotAllowed;
      default:
        return SetCause::kRejected;
    }
  }

  QueryAccount &a_;
  const RecordAccount *active_ = nullptr;
  bool active_unread_ = false;
};

// Needs a.indexing and a.capture_mode filled in. In indexing mode it replaces the cause that the
// trace recorded, and a.indexed points into the last load's account, so it holds only until the
// next recorded load.
void add_load_records(QueryAccount &a) {
  const LoadAccount &load = last_load_account();
  if (a.indexing) {
    const int source = a.capture_mode;  // one capture mode per image source
    if (source >= 0 && static_cast<size_t>(source) < load.sources.size()) {
      a.indexed = &load.sources[source];
      a.maxresolution_loaded = load.maxresolution_loaded;
      add_record(a, a.indexed->maximum);
      a.cause = load.maxresolution_loaded && a.indexed->row_found ? SetCause::kIndexingRow
                                                                  : SetCause::kIndexingCatchAll;
    }
    return;
  }
  add_record(a, allowed_sets_account());
}

}  // namespace

SlotLoad slot_load(int number) {
  const int slot = slot_of_set(number);
  return slot < 0 ? SlotLoad::kNotCounted : last_load_account().slots[slot].load;
}

RecordAccount allowed_sets_account() { return last_load_account().allowed_sets; }

// A Name wins over a number, and a number other than 0 over the active set. Each branch runs the
// frame with the same trace, then the answering slot yields the list and default entry.
QueryAccount explain_query(const QueryRequest &request) {
  QueryAccount a;
  a.channel = request.channel;
  a.set_name = request.set_name;
  Trace trace(&a);
  const int channel = request.channel;
  a.source = channel_to_source(channel);
  if (request.set_name != nullptr) {
    bool named = false;
    a.set_index = name_to_set(request.set_name, a.source, &named, trace);
  } else if (request.set_number != 0) {
    a.set_index = resolve_set(request.set_number, a.source, trace);
  } else {
    a.set_index = select_channel_list(channel, trace).set_index;
  }
  a.capture_mode = channel_to_capture_mode(channel, a.set_index);
  // Channel 3 counts as configured only when it maps to mode 2; another index means that the set
  // has no mode of its own for it.
  a.channel_configured = a.capture_mode == channel - 1;
  const SetLists &lists = *loaded().slots[a.set_index].lists;
  a.list = &mode_list(lists, a.capture_mode);
  a.default_entry = mode_default_entry(lists, a.capture_mode);
  // Without a valid set number asked for, asked_load keeps its initial kLoaded.
  if (a.asked_set >= 1 && a.asked_set <= kSetSlots) a.asked_load = slot_load(a.asked_set);
  add_load_records(a);
  return a;
}

}  // namespace res
