// SPDX-License-Identifier: MIT
#include "config/init.h"

#include <cstdlib>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "common/log.h"
#include "common/tsan.h"
#include "common/paths.h"
#include "config/loading.h"

namespace res {
namespace {

// Loading the key files leaves free memory between the lists that initialization keeps; as
// long as it is not handed back, every process pays its pages. glibc returns whole free pages
// on request; other C libraries keep them.
void release_free_heap_pages() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

[[noreturn]] void init_failed() {
  report_init_failed();
  exit(1);
}

}  // namespace

void report_init_failed() { log(LOG_ERR, "init failed!"); }

void format_set_group(char (&group)[kSetGroupNameSize], int n) {
  g_snprintf(group, sizeof group, "ResolutionSet%d", n);
}

char *read_set_name(ConfigFile &key_file, const char *group, GError **error) {
  return key_file.string(group, "Name", error);
}

int load_resolution_conf(ConfigFile &key_file, GError **error, ConfSwitches *switches) {
  NoLoadTrace trace;
  return load_resolution_conf(key_file, error, switches, trace);
}

int read_number_of_image_sources() {
  NoLoadTrace trace;
  return read_number_of_image_sources(trace);
}

void init_fallback_sets(LoadedSets &loaded, int slot) {
  if (loaded.fallback_sets.empty()) loaded.fallback_sets.resize(loaded.num_sources);
  for (int &fallback : loaded.fallback_sets) fallback = slot;
}

void store_set(LoadedSets &loaded, int slot, Owned<SetLists> lists) {
  loaded.slots[slot].lists = std::move(lists);
}

bool load_configuration(LoadedSets &loaded) {
  NoLoadTrace trace;
  return load_configuration(loaded, trace);
}

void publish(Owned<LoadedSets> loaded) {
  State &s = state();
  s.loaded.reset(std::move(loaded));
  release_free_heap_pages();
  tsan_release(&s.init_guard);
}

void init_once() {
  State &s = state();
  // False means the load is finished, possibly after this thread waited for another to do it. True
  // makes this thread the loader, which has to reach g_once_init_leave or exit, or the waiting
  // threads would block forever.
  if (!g_once_init_enter(&s.init_guard)) {
    tsan_acquire(&s.init_guard);
    return;
  }
  Owned<LoadedSets> loaded = make_owned<LoadedSets>();
  if (!load_configuration(*loaded)) init_failed();
  publish(std::move(loaded));
  g_once_init_leave(&s.init_guard, 1);
}

void reset_state() {
  State &s = state();
  s.loaded.reset();
  __atomic_store_n(&s.init_guard, 0, __ATOMIC_RELEASE);
}

void free_state() {
  if (initialized()) reset_state();
}

}  // namespace res
