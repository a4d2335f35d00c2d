// The shared status-cache records as they are stored, read the way every process reads them,
// with the cause when one cannot be read: not provisioned (the group or parameter is missing)
// or a store that cannot be read at all.
#pragma once

#include <string>

namespace ctl {

enum class RecordState {
  kRead,
  kNotProvisioned,  // no such group or parameter
  kUnreadable,      // the store itself cannot be read
  kOtherType,       // stored as a string where the library reads a number
};

// Why a record was not read, for messages; "" for kRead.
struct RecordRead {
  RecordState state = RecordState::kNotProvisioned;
  std::string error;
  bool read() const { return state == RecordState::kRead; }
};

// ACTIVE_SET of an image source.
RecordRead read_active_set(int source, int *value);

// RESOLUTIONSET of the allowed-sets group, with room for a value longer than the 25
// characters that initialization reads, so that such a value is shown whole.
struct AllowedRecord : RecordRead {
  std::string value;
};
AllowedRecord read_allowed_record();

// The maximum size of an image source as initialization reads it in indexing mode: all
// three parameters of its group, or none.
struct MaximumRecord : RecordRead {
  unsigned width = 0, height = 0;
};
MaximumRecord read_maximum(int source);

// Whether the group of an image source exists, with any of its parameters.
bool source_record_exists(int source);

// The status cache's folder: STATUSCACHE_DIR, an empty value meaning the default.
struct CacheFolder {
  std::string path;
  bool from_environment = false;  // STATUSCACHE_DIR names it
  bool empty_variable = false;    // STATUSCACHE_DIR is set but empty
  bool exists = false;
  std::string problem;  // "" when usable; why not otherwise (a missing folder included)
};
CacheFolder status_cache_folder();

}  // namespace ctl
