// The two counts that bound a device's configuration, on their own so that whatever reads or
// checks a configuration (resolutionctl among them) takes them from here and never restates
// them.
#pragma once

namespace res {

// Resolution sets are numbered 1..kSetSlots: resolution.conf has the set groups
// [ResolutionSet1] to [ResolutionSet<kSetSlots>], set number N loads into slot N - 1, and an
// ACTIVE_SET value is a slot, 0..kSetSlots - 1.
constexpr int kSetSlots = 9;

// NumberOfImageSources of le-framework.conf is read within 1..this.
constexpr int kMaxImageSources = 1024;

}  // namespace res
