// SPDX-License-Identifier: MIT
// The status-cache stand-in (sc_get_group, sc_set_group, sc_create_group) under arbitrary
// call sequences: names of any bytes and length, sizes that do not suit the type, unknown
// types, NULL pointers, any flags.
//
// Input: operations one after another until the input ends (at most 32); a byte past the end
// reads as 0.
//   op byte O:  O & 3   0 get, 1 set, 2 create, 3 get (O & 0x10: set) on a store folder
//                       that does not exist
//               O & 4   NULL group instead of the group name
//               O & 8   NULL parameter array (get and set)
//               O >> 5  the flags argument (0..7; 2 makes set create missing parameters)
//   then the group name (see below), then
//     create:   one byte, the size argument (as a signed byte)
//     get, set: count byte C; C % 5 parameters follow, each:
//                 name; size byte S (size S % 65); type byte T (type T % 5;
//                 T & 0x40: NULL name; T & 0x80: NULL data);
//                 set only: `size` bytes, the value
//   name: byte L   L < 32: name L of the pool below
//                  L == 255: two bytes give a length (big endian, at most 600), then the bytes
//                  else: L - 32 bytes of the input
// Example, set RESOLUTIONSET of RESOLUTIONS_ALLOWED_SETS to "1,2" creating it, then read it:
//   printf '\x02\x01\x00' ; printf '\x41\x01\x01\x05\x04\x03' ; printf '1,2\0'
//   printf '\x00\x01\x01\x05\x1a\x00'
//
// Checked for every call, from the contract in statuscache.h: an invalid name or a NULL
// pointer fails the whole call with EINVAL; results never exceed the list length; a read
// writes nothing beyond `size` (guard bytes behind every buffer), writes only buffers it
// counts, a string read leaves a NUL inside the buffer, an integer read exactly 4 bytes; a
// write never changes the caller's buffers, counts every parameter it could store (each name
// once) when it creates them, and a write of all parameters reads back unchanged; a created
// group exists.
// A store folder that does not exist stays so after reads and writes. After each run the
// store folder holds the lock file and a file for each group (named like it, "..." for the
// group "."), no half-written one, and the sandbox nothing else.
#include <statuscache.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr int kMaxOps = 32;
constexpr int kMaxParams = 4;
constexpr size_t kMaxSize = 64;
constexpr size_t kGuard = 16;
constexpr unsigned char kFill = 0xa5;
constexpr size_t kMaxName = 255;
constexpr size_t kPoolSize = 32;
constexpr size_t kLongNameLimit = 600;
constexpr int kCreateFlag = 2;
// A store grows with every name ever written; past this size the next runs use a new one.
constexpr off_t kStoreLimit = off_t{16} << 20;
constexpr unsigned kStoreCheckEvery = 4096;

const std::string &pool_name(size_t index) {
  static const std::string kPool[kPoolSize] = {
      "RESOLUTIONS_IS0",  "RESOLUTIONS_ALLOWED_SETS",
      "ACTIVE_SET",       "MAX_WIDTH",
      "MAX_HEIGHT",       "RESOLUTIONSET",
      "a",                "b",
      "",                 ".",
      "..",               "...",
      "a/b",              "/",
      "x..y",             ".a.",
      " ",                "~",
      "\x7f",             "\x1f",
      "\xc3\xa9",         "\xff",
      std::string(kMaxName, 'g'),
      std::string(kMaxName + 1, 'g'),
      std::string(kMaxName, 'p'),
      std::string(kMaxName - 1, 'q') + ".",
      "../x",             "a\tb",
      "RESOLUTIONS_IS1",  "%s%n",
      "group with blanks", "\\",
  };
  return kPool[index];
}

class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string bytes(size_t n) {
    const size_t take = n < size_ - pos_ ? n : size_ - pos_;
    std::string out(reinterpret_cast<const char *>(data_ + pos_), take);
    pos_ += take;
    return out;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

std::string read_name(Reader &in) {
  const uint8_t l = in.byte();
  if (l < kPoolSize) return pool_name(l);
  if (l == 0xff) {
    size_t n = static_cast<size_t>(in.byte()) << 8;
    n |= in.byte();
    return in.bytes(n < kLongNameLimit ? n : kLongNameLimit);
  }
  return in.bytes(l - kPoolSize);
}

// The rule of statuscache.h for group and parameter names, on the C string handed over.
bool valid_name(const char *name) {
  if (name == nullptr) return false;
  const size_t n = std::strlen(name);
  if (n == 0 || n > kMaxName) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c > 0x7e || c == '/') return false;
    if (c == '.' && i > 0 && name[i - 1] == '.') return false;
  }
  return true;
}

struct Param {
  std::string name;
  bool null_name = false;
  bool null_data = false;
  size_t size = 0;
  int type = 0;
  // Exactly `size` bytes for a write, so that reading beyond them is caught; `size` plus
  // guard bytes for a read, so that writing beyond them is caught.
  std::unique_ptr<unsigned char[]> buffer;
  std::vector<unsigned char> before;  // the buffer's bytes before the call
  scache_param descriptor{};

  const char *name_ptr() const { return null_name ? nullptr : name.c_str(); }
};

struct Request {
  std::string group;
  bool null_group = false;
  bool null_list = false;
  int flags = 0;
  std::vector<std::unique_ptr<Param>> params;
  std::vector<scache_param *> list;

  const char *group_ptr() const { return null_group ? nullptr : group.c_str(); }
  scache_param **list_ptr() { return null_list ? nullptr : list.data(); }

  bool valid() const {
    if (!valid_name(group_ptr()) || null_list) return false;
    for (const auto &p : params)
      if (!valid_name(p->name_ptr())) return false;
    return true;
  }
};

void read_params(Reader &in, Request &request, bool writing) {
  const int count = in.byte() % (kMaxParams + 1);
  for (int i = 0; i < count; ++i) {
    auto param = std::make_unique<Param>();
    param->name = read_name(in);
    param->size = in.byte() % (kMaxSize + 1);
    const uint8_t t = in.byte();
    param->type = t % 5;
    param->null_name = (t & 0x40) != 0;
    param->null_data = (t & 0x80) != 0;
    const size_t allocated = writing ? param->size : param->size + kGuard;
    param->buffer.reset(new unsigned char[allocated]);
    std::memset(param->buffer.get(), kFill, allocated);
    if (writing) {
      const std::string value = in.bytes(param->size);
      std::memcpy(param->buffer.get(), value.data(), value.size());
    }
    param->before.assign(param->buffer.get(), param->buffer.get() + allocated);
    param->descriptor = {param->name_ptr(), param->size,
                         param->null_data ? nullptr : param->buffer.get(), param->type};
    request.params.push_back(std::move(param));
  }
  for (const auto &p : request.params) request.list.push_back(&p->descriptor);
  request.list.push_back(nullptr);
}

bool changed(const Param &p, size_t from, size_t to) {
  return from < to && std::memcmp(p.buffer.get() + from, p.before.data() + from, to - from) != 0;
}

bool has_nul(const Param &p) { return std::memchr(p.buffer.get(), '\0', p.size) != nullptr; }

void check_common_result(const Request &request, int result, int error) {
  if (!request.valid()) {
    FUZZ_CHECK(result == -1 && error == EINVAL);
  } else if (result == -1) {
    FUZZ_CHECK(error != EINVAL);
  } else {
    FUZZ_CHECK(result >= 0 && static_cast<size_t>(result) <= request.params.size());
  }
}

void check_read(const Request &request, int result, int error) {
  check_common_result(request, result, error);
  int written = 0;
  for (const auto &p : request.params) {
    FUZZ_CHECK(!changed(*p, p->size, p->size + kGuard));  // nothing beyond size
    if (!changed(*p, 0, p->size)) continue;
    ++written;
    FUZZ_CHECK(!p->null_data);
    switch (p->type) {
      case 1:
        FUZZ_CHECK(p->size >= 4 && !changed(*p, 4, p->size));
        break;
      case 3:
        FUZZ_CHECK(has_nul(*p));
        break;
      case 0:
        FUZZ_CHECK((p->size >= 4 && !changed(*p, 4, p->size)) || has_nul(*p));
        break;
      default:
        FUZZ_CHECK(!"a read of an unknown type wrote its buffer");
    }
  }
  FUZZ_CHECK(written <= (result < 0 ? 0 : result));
}

// What a write of p stores: the 4 bytes of an integer, the characters of a string.
std::string stored_bytes(const Param &p) {
  const char *data = reinterpret_cast<const char *>(p.buffer.get());
  if (p.type == 1) return std::string(data, 4);
  return std::string(data, strnlen(data, p.size));
}

bool storable(const Param &p) {
  return !p.null_data && ((p.type == 1 && p.size >= 4) || p.type == 3);
}

// Whether a parameter before the i-th has its name. The library sees C strings: names that
// differ only after a NUL byte are one name. Of one name given twice a write stores the first
// and leaves the others out.
bool named_before(const Request &request, size_t i) {
  for (size_t j = 0; j < i; ++j)
    if (std::strcmp(request.params[i]->name.c_str(), request.params[j]->name.c_str()) == 0)
      return true;
  return false;
}

void check_round_trip(const Request &request) {
  for (size_t i = 0; i < request.params.size(); ++i)
    if (named_before(request, i)) return;
  for (const auto &p : request.params) {
    unsigned char buffer[kMaxSize + 8];
    std::memset(buffer, kFill, sizeof buffer);
    scache_param read = {p->name.c_str(), sizeof buffer, buffer, 0};
    scache_param *list[] = {&read, nullptr};
    FUZZ_CHECK(sc_get_group(request.group.c_str(), list, 0) == 1);
    const std::string expected = stored_bytes(*p);
    FUZZ_CHECK(std::memcmp(buffer, expected.data(), expected.size()) == 0);
    if (p->type == 3) FUZZ_CHECK(buffer[expected.size()] == '\0');
  }
}

void check_write(const Request &request, int result, int error) {
  check_common_result(request, result, error);
  int could = 0;
  for (size_t i = 0; i < request.params.size(); ++i) {
    const Param &p = *request.params[i];
    FUZZ_CHECK(!changed(p, 0, p.size));  // the caller's value stays as it was
    could += storable(p) && !named_before(request, i);
  }
  if (result < 0) return;
  FUZZ_CHECK(result <= could);
  if ((request.flags & kCreateFlag) != 0) FUZZ_CHECK(result == could);
  if (result > 0 && static_cast<size_t>(result) == request.params.size()) check_round_trip(request);
}

int get_errno_after(int result, int *error) {
  *error = errno;
  return result;
}

void run_get_or_set(Reader &in, Request &request, bool writing) {
  read_params(in, request, writing);
  int error = 0;
  errno = 0;
  if (writing) {
    const int r = get_errno_after(
        sc_set_group(request.group_ptr(), request.list_ptr(), request.flags), &error);
    check_write(request, r, error);
  } else {
    const int r = get_errno_after(
        sc_get_group(request.group_ptr(), request.list_ptr(), request.flags), &error);
    check_read(request, r, error);
  }
}

void run_create(Reader &in, const Request &request) {
  const int size = static_cast<int8_t>(in.byte());
  int error = 0;
  errno = 0;
  const int r = get_errno_after(sc_create_group(request.group_ptr(), size, request.flags), &error);
  if (!valid_name(request.group_ptr())) {
    FUZZ_CHECK(r == -1 && error == EINVAL);
    return;
  }
  FUZZ_CHECK(r == 0 || (r == -1 && error != EINVAL));
  if (r == 0) {
    scache_param *none[] = {nullptr};
    FUZZ_CHECK(sc_get_group(request.group_ptr(), none, 0) == 0);
  }
}

std::string g_store = "statuscache";
unsigned g_runs = 0;
unsigned g_stores = 0;

void use_store(const std::string &folder) {
  setenv("STATUSCACHE_DIR", fuzzsupport::path(folder).c_str(), 1);
}

void run_on_missing_store(Reader &in, Request &request, bool writing) {
  static const std::string kMissing = "no-store-here";
  use_store(kMissing);
  read_params(in, request, writing);
  int error = 0;
  errno = 0;
  const int r = writing ? get_errno_after(sc_set_group(request.group_ptr(), request.list_ptr(),
                                                       request.flags),
                                          &error)
                        : get_errno_after(sc_get_group(request.group_ptr(), request.list_ptr(),
                                                       request.flags),
                                          &error);
  use_store(g_store);
  FUZZ_CHECK(r == -1);
  FUZZ_CHECK(error == (request.valid() ? ENOENT : EINVAL));
  FUZZ_CHECK(!fuzzsupport::exists(kMissing));
  for (const auto &p : request.params) FUZZ_CHECK(!changed(*p, 0, p->size));
}

void check_tree() {
  const std::vector<std::string> files = fuzzsupport::list_folder(g_store);
  for (const std::string &file : files) {
    FUZZ_CHECK(file == "..lock" || file == "..." || valid_name(file.c_str()));
  }
  for (const std::string &name : fuzzsupport::list_folder("")) {
    FUZZ_CHECK(name == "etc" || name == "usr" || name.compare(0, 11, "statuscache") == 0);
  }
}

// Moves to a new store once the current one has grown large.
void bound_store() {
  if (++g_runs % kStoreCheckEvery != 0) return;
  off_t total = 0;
  for (const std::string &file : fuzzsupport::list_folder(g_store)) {
    struct stat st;
    if (stat(fuzzsupport::path(g_store + "/" + file).c_str(), &st) == 0) total += st.st_size;
  }
  if (total < kStoreLimit) return;
  g_store = "statuscache-" + std::to_string(++g_stores);
  use_store(g_store);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::setup_sandbox();
  use_store(g_store);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in(data, size);
  for (int op = 0; op < kMaxOps && !in.done(); ++op) {
    const uint8_t o = in.byte();
    Request request;
    request.null_group = (o & 0x04) != 0;
    request.null_list = (o & 0x08) != 0;
    request.flags = o >> 5;
    request.group = read_name(in);
    switch (o & 3) {
      case 0:
        run_get_or_set(in, request, false);
        break;
      case 1:
        run_get_or_set(in, request, true);
        break;
      case 2:
        run_create(in, request);
        break;
      default:
        run_on_missing_store(in, request, (o & 0x10) != 0);
        break;
    }
  }
  check_tree();
  bound_store();
  return 0;
}
