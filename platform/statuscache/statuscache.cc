// The C interface of the status cache.
//
// Records in the store: key "<group>\0" marks a group; key "<group>\0<name>" holds a
// parameter as one type byte followed by the value (4 bytes in host order for an integer,
// the characters without the NUL for a string). Names carry no NUL, so a group's
// parameters sort right behind its marker.

#include <statuscache.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "store.h"

#define SC_EXPORT __attribute__((visibility("default")))

namespace statuscache {
namespace {

constexpr int kTypeAny = 0;
constexpr int kTypeInt = 1;
constexpr int kTypeString = 3;
constexpr int kFlagCreate = 2;
constexpr std::size_t kIntSize = 4;
constexpr std::size_t kMaxName = 255;
constexpr const char *kDefaultDir = "/run/statuscache";

const char *store_dir() {
  const char *dir = std::getenv("STATUSCACHE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : kDefaultDir;
}

// 1 to 255 bytes of printable ASCII, no '/', no "..": a name can never denote a path.
bool valid_name(const char *name) {
  if (name == nullptr) return false;
  std::size_t n = 0;
  for (; name[n] != '\0'; ++n) {
    if (n == kMaxName) return false;
    const unsigned char c = static_cast<unsigned char>(name[n]);
    if (c < 0x20 || c > 0x7e || c == '/') return false;
    if (c == '.' && n > 0 && name[n - 1] == '.') return false;
  }
  return n > 0;
}

bool valid_request(const char *group, scache_param *const *params) {
  if (!valid_name(group) || params == nullptr) return false;
  for (scache_param *const *p = params; *p != nullptr; ++p) {
    if (!valid_name((*p)->name)) return false;
  }
  return true;
}

// The key of a group marker or of a parameter; names must be valid.
class Key {
 public:
  explicit Key(const char *group) { append(group, std::strlen(group) + 1); }
  Key(const char *group, const char *name) {
    append(group, std::strlen(group) + 1);
    append(name, std::strlen(name));
  }
  std::string_view view() const { return {bytes_, size_}; }

 private:
  void append(const char *s, std::size_t n) {
    std::memcpy(bytes_ + size_, s, n);
    size_ += n;
  }
  char bytes_[2 * kMaxName + 1];
  std::size_t size_ = 0;
};

// Result and errno of one call; an error of 0 leaves errno alone.
struct Outcome {
  int result;
  int error;
};

// Nothing here throws (the library is built without exceptions): memory that runs out is
// an outcome like any other, -1 with errno ENOMEM.
template <typename Body>
int c_call(Body &&body) noexcept {
  const Outcome outcome = body();
  if (outcome.error != 0) errno = outcome.error;
  return outcome.result;
}

// 0 when the parameter was read, else the errno value telling why not.
int read_param(const ReadView &view, const char *group, const scache_param &param) {
  MDB_val value;
  const int rc = view.get(Key(group, param.name).view(), &value);
  if (rc != MDB_SUCCESS) return to_errno(rc);
  if (value.mv_size < 1) return EIO;
  const auto *bytes = static_cast<const unsigned char *>(value.mv_data);
  const int stored = bytes[0];
  const std::size_t length = value.mv_size - 1;
  if (param.type != kTypeAny && param.type != stored) return EINVAL;
  if (param.data == nullptr) return EINVAL;
  switch (stored) {
    case kTypeInt:
      if (length != kIntSize) return EIO;
      if (param.size < kIntSize) return ERANGE;
      std::memcpy(param.data, bytes + 1, kIntSize);
      return 0;
    case kTypeString:
      if (param.size <= length) return ERANGE;
      std::memcpy(param.data, bytes + 1, length);
      static_cast<char *>(param.data)[length] = '\0';
      return 0;
    default:
      return EIO;
  }
}

struct Payload {
  unsigned char type;
  const void *data;
  std::size_t size;
};

// 0 with the bytes to store for the parameter, else the errno value telling why it
// cannot be written.
int payload_of(const scache_param &param, Payload *payload) {
  if (param.data == nullptr) return EINVAL;
  switch (param.type) {
    case kTypeInt:
      if (param.size < kIntSize) return ERANGE;
      *payload = {kTypeInt, param.data, kIntSize};
      return 0;
    case kTypeString:
      *payload = {kTypeString, param.data,
                  strnlen(static_cast<const char *>(param.data), param.size)};
      return 0;
    default:
      return EINVAL;
  }
}

Outcome get_group(const char *group, scache_param **params) {
  if (!valid_request(group, params)) return {-1, EINVAL};
  int err = 0;
  Store *store = Store::find(store_dir(), false, &err);
  if (store == nullptr) return {-1, err};
  ReadView view;
  int rc = store->begin_read(&view);
  if (rc != MDB_SUCCESS) return {-1, to_errno(rc)};
  MDB_val marker;
  if ((rc = view.get(Key(group).view(), &marker)) != MDB_SUCCESS) return {-1, to_errno(rc)};
  int count = 0;
  int first_error = 0;
  for (scache_param **p = params; *p != nullptr; ++p) {
    const int e = read_param(view, group, **p);
    if (e == 0) {
      ++count;
    } else if (first_error == 0) {
      first_error = e;
    }
  }
  return {count, first_error};
}

// Runs a write; when it found the map full, frees the reader slots of dead processes and,
// if there were any, runs it once more. body(int *rc) leaves the LMDB result that ended it.
template <typename Body>
Outcome write_reclaiming(Store *store, Body &&body) {
  int rc = MDB_SUCCESS;
  Outcome outcome = body(&rc);
  if (rc == MDB_MAP_FULL && store->reclaim_readers()) {
    rc = MDB_SUCCESS;
    outcome = body(&rc);
  }
  return outcome;
}

Outcome write_params(Store *store, const char *group, scache_param **params, int flags,
                     int *rc) {
  WriteTxn txn;
  if ((*rc = store->begin_write(&txn)) != MDB_SUCCESS) return {-1, to_errno(*rc)};
  MDB_val existing;
  if ((*rc = txn.get(Key(group).view(), &existing)) != MDB_SUCCESS) return {-1, to_errno(*rc)};

  const bool create = (flags & kFlagCreate) != 0;
  int count = 0;
  int first_error = 0;
  for (scache_param **p = params; *p != nullptr; ++p) {
    Payload payload{0, nullptr, 0};
    int e = payload_of(**p, &payload);
    const Key key(group, (*p)->name);
    if (e == 0 && !create) {
      *rc = txn.get(key.view(), &existing);
      if (*rc == MDB_NOTFOUND) {
        e = ENOENT;
      } else if (*rc != MDB_SUCCESS) {
        return {-1, to_errno(*rc)};
      }
    }
    if (e != 0) {
      if (first_error == 0) first_error = e;
      continue;
    }
    MDB_val value{payload.size + 1, nullptr};
    if ((*rc = txn.put(key.view(), &value, MDB_RESERVE)) != MDB_SUCCESS) {
      return {-1, to_errno(*rc)};  // nothing of this call is stored
    }
    auto *bytes = static_cast<unsigned char *>(value.mv_data);
    bytes[0] = payload.type;
    std::memcpy(bytes + 1, payload.data, payload.size);
    ++count;
  }
  if (count > 0 && (*rc = txn.commit()) != MDB_SUCCESS) return {-1, to_errno(*rc)};
  *rc = MDB_SUCCESS;
  return {count, first_error};
}

Outcome set_group(const char *group, scache_param **params, int flags) {
  if (!valid_request(group, params)) return {-1, EINVAL};
  int err = 0;
  Store *store = Store::find(store_dir(), false, &err);
  if (store == nullptr) return {-1, err};
  return write_reclaiming(store,
                          [&](int *rc) { return write_params(store, group, params, flags, rc); });
}

Outcome write_marker(Store *store, const Key &marker, int *rc) {
  WriteTxn txn;
  if ((*rc = store->begin_write(&txn)) != MDB_SUCCESS) return {-1, to_errno(*rc)};
  static const char kEmpty = '\0';
  MDB_val value = {0, const_cast<char *>(&kEmpty)};
  *rc = txn.put(marker.view(), &value, MDB_NOOVERWRITE);
  if (*rc == MDB_KEYEXIST) return {0, 0};
  if (*rc != MDB_SUCCESS || (*rc = txn.commit()) != MDB_SUCCESS) return {-1, to_errno(*rc)};
  return {0, 0};
}

Outcome create_group(const char *group) {
  if (!valid_name(group)) return {-1, EINVAL};
  int err = 0;
  Store *store = Store::find(store_dir(), true, &err);
  if (store == nullptr) return {-1, err};
  const Key marker(group);
  {
    // An existing group needs no write transaction.
    ReadView view;
    MDB_val value;
    if (store->begin_read(&view) == MDB_SUCCESS && view.get(marker.view(), &value) == MDB_SUCCESS) {
      return {0, 0};
    }
  }
  return write_reclaiming(store, [&](int *rc) { return write_marker(store, marker, rc); });
}

}  // namespace
}  // namespace statuscache

extern "C" {

SC_EXPORT int sc_get_group(const char *group, scache_param **params, int flags) {
  (void)flags;
  return statuscache::c_call([&] { return statuscache::get_group(group, params); });
}

SC_EXPORT int sc_set_group(const char *group, scache_param **params, int flags) {
  return statuscache::c_call([&] { return statuscache::set_group(group, params, flags); });
}

SC_EXPORT int sc_create_group(const char *group, int size, int flags) {
  (void)size;
  (void)flags;
  return statuscache::c_call([&] { return statuscache::create_group(group); });
}

}  // extern "C"
