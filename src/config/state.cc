// SPDX-License-Identifier: MIT
#include "config/state.h"

#include <type_traits>

namespace res {

// Defines the process-wide state and the constant list that empty_list() hands out.
State g_state;
static_assert(std::is_trivially_destructible_v<State>, "no exit-time teardown of the state");

namespace {
// Static storage, so the pointer stays valid across reloads and libs_resolution_free().
constexpr resolution_entry kTerminator[1] = {{nullptr, 0, 0, 0, 0}};
}  // namespace

const resolution_entry *empty_list() { return kTerminator; }

}  // namespace res
