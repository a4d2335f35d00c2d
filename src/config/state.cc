#include "config/state.h"

#include <new>

namespace res {
namespace {

// Storage whose destructor never runs: no exit-time teardown of the state.
union StateStorage {
  State state;
  constexpr StateStorage() : state() {}
  ~StateStorage() {}
};
StateStorage g_storage;

constexpr resolution_entry kTerminator[1] = {{nullptr, 0, 0, 0, 0}};

}  // namespace

State &state() { return g_storage.state; }

const resolution_entry *empty_list() { return kTerminator; }

}  // namespace res
