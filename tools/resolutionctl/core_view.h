// What the tool reads of the library's loaded state beyond its public interface: the loaded
// sets and their names, the fallback set of each image source and how channels map to
// capture modes and sources. Every such read is here, so that the rest of the tool uses only
// resolution.h and this view.
#pragma once

#include <string>
#include <vector>

namespace ctl {

struct LoadedSetView {
  int number;          // 1..9
  bool has_name;       // initialization read its Name
  std::string name;    // raw bytes of the Name
  int capture_modes;   // 0: not loaded
};

// One row of the built-in catalogue.
struct CatalogueRowView {
  int row;
  const char *name;       // selection name, compared ignoring case with configured names
  const char *list_name;  // name of the entries built from the row
  const char *alias;      // name of the row's (always hidden) alias entry, or nullptr
  unsigned width, height;
  unsigned flags;         // the low 32 bits, as entries carry them
};

namespace core {

// The catalogue in row order; needs no initialization.
std::vector<CatalogueRowView> catalogue();

// All of the following are valid once the library is initialized.

bool indexing_mode();
int image_sources();
bool multi_capture_modes();
int capture_mode_count();
// The set slots that hold a name or lists, in set-number order.
std::vector<LoadedSetView> sets();
// The set's Name when one was read, else "".
std::string set_name(int number);
bool set_loaded(int number);
// The set number a source falls back to.
int fallback_set(int source);
// The capture-mode index and the source index the library maps a 1-based channel to.
int channel_capture_mode(int channel);
int channel_source(int channel);
// RESOLUTIONSET as initialization read it ("" allows every set).
std::string allowed_sets_value();
// Whether set number `number` passes the allowed-sets filter that initialization applied.
bool set_allowed(int number);

}  // namespace core
}  // namespace ctl
