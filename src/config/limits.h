// SPDX-License-Identifier: MIT
// The two counts that bound a device's configuration, on their own so that whatever reads or
// checks a configuration (resolutionctl among them) takes them from here and never restates
// them.
#pragma once

namespace res {

// Resolution sets are numbered 1..kSetSlots: resolution.conf has the set groups
// [ResolutionSet1] to [ResolutionSet<kSetSlots>], set number N loads into slot N - 1, and an
// ACTIVE_SET value is a slot, 0..kSetSlots - 1.
constexpr int kSetSlots = 9;

// The slot of a 1-based set number, or -1 for a number outside 1..kSetSlots: the one place
// that maps one to the other.
constexpr int slot_of_set(int set_number) {
  return set_number >= 1 && set_number <= kSetSlots ? set_number - 1 : -1;
}

// NumberOfImageSources of le-framework.conf is read within 1..this.
constexpr int kMaxImageSources = 1024;

}  // namespace res
