// Turns the three configuration strings of one resolution set into its per-capture-mode
// resolution lists and default names.
//
// Value syntax: ';' separates capture-mode items, ',' separates names within an item. An
// empty item repeats the most recent non-empty item of the same string. Names select
// catalogue rows by their selection name, ignoring ASCII case, whole string, nothing
// trimmed; unknown names are ignored. Default carries one whole name per capture mode, or one
// name for all. Resolutions and HiddenResolutions must have the same number of items, and
// Default that number or exactly one; otherwise the set is rejected.
#pragma once

#include "config/state.h"

namespace res {

// Builds one set: a list and a default name for each capture mode, as many as the items of
// `visible`; a capture mode whose items repeat earlier ones shares their list and default
// (SetLists). Returns null (after logging "Invalid resolution set configuration") when the
// item counts do not agree. Touches no process state: the loader records what it keeps
// (store_set()). With aliases, each selected row that has an alias adds a hidden entry of that
// name right after its own.
Owned<SetLists> build_resolution_lists(const char *visible, const char *hidden,
                                       const char *defaults, bool with_aliases);

// Catalogue row whose selection name equals name ignoring ASCII case, or -1.
int find_catalogue_row(const char *name);

}  // namespace res
