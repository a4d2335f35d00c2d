// The status cache: one file per group in the store folder, replaced whole on every write.
//
// A group's file holds a header (a magic word, then the CRC-32 of everything after the
// header) and the group's parameters one after another: a type byte (1 or 3), the name's
// length (1 byte), the value's length (4 bytes, host order), the name, the value (4 bytes
// in host order for an integer, the characters without the NUL for a string). The file of
// a group is named like the group; the group "." is kept in "...". The writers' lock file
// and the file a writer fills before renaming it into place have names with "..", which no
// group name has.
//
// Nothing is kept between calls: every call reads STATUSCACHE_DIR and opens what it needs.

#include <statuscache.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/unique_fd.h"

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
constexpr const char *kLockName = "..lock";
constexpr const char *kNewName = "..new";
constexpr const char *kDotGroupName = "...";
// The largest group file: a device's groups hold a few small values. A larger file is
// damage (it is refused unread); a write that would make one fails with ENOSPC.
constexpr std::size_t kMaxGroupFile = std::size_t{1} << 20;
constexpr std::uint32_t kMagic = 0x31474353;  // "SCG1" read in little-endian order
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRecordHead = 6;  // type, name length, value length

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

// CRC-32 (the polynomial of zlib and Ethernet): it finds every change of up to 32 bits in a
// row, so any damaged word of a group file is seen.
struct CrcTable {
  std::uint32_t entry[256];
};
constexpr CrcTable make_crc_table() {
  CrcTable table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table.entry[i] = c;
  }
  return table;
}
constexpr CrcTable kCrcTable = make_crc_table();

std::uint32_t crc32(const unsigned char *bytes, std::size_t size) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) c = kCrcTable.entry[(c ^ bytes[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

std::uint32_t load32(const unsigned char *p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void store32(unsigned char *p, std::uint32_t v) { std::memcpy(p, &v, 4); }

using Fd = res::UniqueFd;

// Bytes of a file: on the stack for the small groups of a device, else from malloc().
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes &) = delete;
  Bytes &operator=(const Bytes &) = delete;
  ~Bytes() {
    if (data_ != inline_) std::free(data_);
  }
  bool allocate(std::size_t size) {
    if (size > sizeof inline_) data_ = static_cast<unsigned char *>(std::malloc(size));
    return data_ != nullptr;
  }
  unsigned char *get() const { return data_; }

 private:
  unsigned char inline_[512];
  unsigned char *data_ = inline_;
};

// "<dir>/<file>", or ok() false without memory for it. Short paths stay on the stack, which
// a process's first read then grows by as little as it can.
class Path {
 public:
  Path(const char *dir, const char *file) {
    const std::size_t d = std::strlen(dir);
    const std::size_t f = std::strlen(file);
    if (d + f + 2 > sizeof inline_) text_ = static_cast<char *>(std::malloc(d + f + 2));
    if (text_ == nullptr) return;
    std::memcpy(text_, dir, d);
    text_[d] = '/';
    std::memcpy(text_ + d + 1, file, f + 1);
  }
  Path(const Path &) = delete;
  Path &operator=(const Path &) = delete;
  ~Path() {
    if (text_ != inline_) std::free(text_);
  }
  bool ok() const { return text_ != nullptr; }
  const char *get() const { return text_; }

 private:
  char inline_[256];
  char *text_ = inline_;
};

const char *file_of(const char *group) {
  return std::strcmp(group, ".") == 0 ? kDotGroupName : group;
}

// One parameter of a group, pointing into the bytes it was parsed from or into a caller's
// buffer.
struct Record {
  unsigned char type;
  const char *name;
  std::size_t name_size;
  const unsigned char *value;
  std::size_t value_size;
};

// A group's parameters as read from its file. The file's bytes stay in memory as long as
// the object, which its records point into.
class Group {
 public:
  Group() = default;
  Group(const Group &) = delete;
  Group &operator=(const Group &) = delete;
  ~Group() {
    if (records_ != inline_) std::free(records_);
  }

  // 0, or ENOENT when there is no such group, EIO when its file is not a sane group file,
  // another errno value when it cannot be read.
  int read(const char *dir, const char *group) {
    const Path path(dir, file_of(group));
    if (!path.ok()) return ENOMEM;
    // O_NONBLOCK: a FIFO put in place of the file must not stall the open.
    const Fd fd(open(path.get(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // ELOOP: a symbolic link in place of the file; EOVERFLOW: a file too large to be one.
    if (fd.get() < 0) return errno == ELOOP || errno == EOVERFLOW ? EIO : errno;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return errno == EOVERFLOW ? EIO : errno;
    if (!S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kHeaderSize) ||
        st.st_size > static_cast<off_t>(kMaxGroupFile)) {
      return EIO;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    if (!bytes_.allocate(size)) return ENOMEM;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd.get(), bytes_.get() + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return EIO;  // shorter than it was a moment ago
      done += static_cast<std::size_t>(n);
    }
    return parse(size);
  }

  // The group's parameter of that name, or nullptr.
  const Record *find(const char *name) const {
    const std::size_t size = std::strlen(name);
    for (std::size_t i = 0; i < count_; ++i) {
      if (records_[i].name_size == size && std::memcmp(records_[i].name, name, size) == 0) {
        return &records_[i];
      }
    }
    return nullptr;
  }
  Record *find(const char *name) {
    return const_cast<Record *>(static_cast<const Group *>(this)->find(name));
  }

  // Room for extra more records; false without memory.
  bool reserve(std::size_t extra) {
    const std::size_t want = count_ + extra;
    if (want <= capacity_) return true;
    auto *grown = static_cast<Record *>(std::malloc(want * sizeof(Record)));
    if (grown == nullptr) return false;
    if (count_ > 0) std::memcpy(grown, records_, count_ * sizeof(Record));
    if (records_ != inline_) std::free(records_);
    records_ = grown;
    capacity_ = want;
    return true;
  }
  // After reserve().
  void add(const Record &record) { records_[count_++] = record; }

  // The file's bytes for the records, in file_bytes; 0 or ENOSPC (too large), ENOMEM.
  int serialize(Bytes *file_bytes, std::size_t *file_size) const {
    std::size_t size = kHeaderSize;
    for (std::size_t i = 0; i < count_; ++i) {
      size += kRecordHead + records_[i].name_size + records_[i].value_size;
      if (records_[i].value_size > kMaxGroupFile || size > kMaxGroupFile) return ENOSPC;
    }
    if (!file_bytes->allocate(size)) return ENOMEM;
    unsigned char *p = file_bytes->get() + kHeaderSize;
    for (std::size_t i = 0; i < count_; ++i) {
      const Record &r = records_[i];
      p[0] = r.type;
      p[1] = static_cast<unsigned char>(r.name_size);
      store32(p + 2, static_cast<std::uint32_t>(r.value_size));
      std::memcpy(p + kRecordHead, r.name, r.name_size);
      if (r.value_size > 0) std::memcpy(p + kRecordHead + r.name_size, r.value, r.value_size);
      p += kRecordHead + r.name_size + r.value_size;
    }
    store32(file_bytes->get(), kMagic);
    store32(file_bytes->get() + 4, crc32(file_bytes->get() + kHeaderSize, size - kHeaderSize));
    *file_size = size;
    return 0;
  }

 private:
  int parse(std::size_t size) {
    const unsigned char *bytes = bytes_.get();
    if (load32(bytes) != kMagic ||
        load32(bytes + 4) != crc32(bytes + kHeaderSize, size - kHeaderSize)) {
      return EIO;
    }
    std::size_t count = 0;
    if (const int e = walk(size, nullptr, &count)) return e;
    if (!reserve(count)) return ENOMEM;
    return walk(size, records_, &count_);
  }

  // Counts the records of the file's bytes, storing them in out unless it is nullptr; 0,
  // or EIO when they are not sane.
  int walk(std::size_t size, Record *out, std::size_t *count) const {
    const unsigned char *bytes = bytes_.get();
    for (std::size_t at = kHeaderSize; at < size;) {
      if (size - at < kRecordHead) return EIO;
      Record r{bytes[at], nullptr, bytes[at + 1], nullptr, load32(bytes + at + 2)};
      at += kRecordHead;
      if (r.name_size == 0 || r.name_size > size - at || r.value_size > size - at - r.name_size ||
          (r.type != kTypeInt && r.type != kTypeString) ||
          (r.type == kTypeInt && r.value_size != kIntSize)) {
        return EIO;
      }
      r.name = reinterpret_cast<const char *>(bytes + at);
      r.value = bytes + at + r.name_size;
      at += r.name_size + r.value_size;
      if (out != nullptr) out[*count] = r;
      ++*count;
    }
    return 0;
  }

  Bytes bytes_;
  Record inline_[8];
  Record *records_ = inline_;
  std::size_t capacity_ = 8;
  std::size_t count_ = 0;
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
  const int saved = errno;
  const Outcome outcome = body();
  errno = outcome.error != 0 ? outcome.error : saved;
  return outcome.result;
}

// 0 when the parameter was read, else the errno value telling why not.
int read_param(const Group &group, const scache_param &param) {
  const Record *r = group.find(param.name);
  if (r == nullptr) return ENOENT;
  if (param.type != kTypeAny && param.type != r->type) return EINVAL;
  if (param.data == nullptr) return EINVAL;
  if (r->type == kTypeInt) {
    if (param.size < kIntSize) return ERANGE;
    std::memcpy(param.data, r->value, kIntSize);
    return 0;
  }
  if (param.size <= r->value_size) return ERANGE;
  if (r->value_size > 0) std::memcpy(param.data, r->value, r->value_size);
  static_cast<char *>(param.data)[r->value_size] = '\0';
  return 0;
}

// 0 with the record to store for the parameter, else the errno value telling why it
// cannot be written.
int record_of(const scache_param &param, Record *record) {
  if (param.data == nullptr) return EINVAL;
  const auto *value = static_cast<const unsigned char *>(param.data);
  switch (param.type) {
    case kTypeInt:
      if (param.size < kIntSize) return ERANGE;
      *record = {kTypeInt, param.name, std::strlen(param.name), value, kIntSize};
      return 0;
    case kTypeString:
      *record = {kTypeString, param.name, std::strlen(param.name), value,
                 strnlen(static_cast<const char *>(param.data), param.size)};
      return 0;
    default:
      return EINVAL;
  }
}

// Whether the entry exists (lstat: the entry itself, never what a link names).
bool exists(const char *dir, const char *file) {
  const Path path(dir, file);
  struct stat st;
  return path.ok() && lstat(path.get(), &st) == 0;
}

// The writers' lock of a store: an open-file-description lock on its lock file, which the
// kernel drops when the descriptor is closed or its process dies.
class WriteLock {
 public:
  // 0 with the lock held, or the errno value: ENOENT when create is false and the store has
  // no lock file, EACCES or EROFS when this process may not write the store.
  int take(const char *dir, bool create) {
    const Path path(dir, kLockName);
    if (!path.ok()) return ENOMEM;
    for (;;) {
      bool made = false;
      int fd = open(path.get(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0 && errno == ENOENT && create) {
        fd = open(path.get(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        made = fd >= 0;
      }
      if (fd < 0) return open_error(dir);
      fd_.reset(fd);
      struct stat st;
      if (fstat(fd, &st) != 0) return errno;
      if (!S_ISREG(st.st_mode)) return EIO;
      // In a folder the group may write, its members must be able to take the lock.
      if (made && group_writable(dir) && fchmod(fd, 0660) != 0) return errno;
      struct flock lock{};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      while (fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR) return errno;
      }
      // The lock counts only while the path still names the file that was locked: one
      // removed meanwhile (a store deleted and made again) is locked by nobody else.
      struct stat now;
      if (lstat(path.get(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        return 0;
      }
      fd_.reset();
      if (!create) return ENOENT;
    }
  }

  // The errno value for a lock file that would not open: on a read-only mount a process
  // that may not write the file learns that nobody may.
  static int open_error(const char *dir) {
    const int e = errno;
    if (e == ELOOP) return EIO;
    struct statvfs fs;
    if (e == EACCES && statvfs(dir, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return EROFS;
    return e;
  }

  static bool group_writable(const char *dir) {
    struct stat st;
    return stat(dir, &st) == 0 && (st.st_mode & S_IWGRP) != 0;
  }

 private:
  Fd fd_{-1};
};

// Replaces the group's file with bytes, under the writers' lock: writes them into a new
// file and renames it over the group's. 0 or the errno value (the group is as before).
int replace_file(const char *dir, const char *group, const unsigned char *bytes,
                 std::size_t size) {
  const Path fresh(dir, kNewName);
  const Path target(dir, file_of(group));
  if (!fresh.ok() || !target.ok()) return ENOMEM;
  // Only a lock holder makes this file, so one found here is what a killed writer left.
  unlink(fresh.get());
  const int fd = open(fresh.get(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  struct stat st;
  struct stat folder;
  if (fstat(fd, &st) != 0 || stat(dir, &folder) != 0) {
    error = errno;
  } else {
    // The owner always reads. A folder with the setgid bit shares the store with a group,
    // whose members replace each other's files: there whoever may read the folder reads
    // every file, whatever the umask of the process that wrote it last.
    const mode_t want = ((folder.st_mode & S_ISGID) != 0 ? folder.st_mode & 0444 : st.st_mode & 0777) |
                        S_IRUSR;
    if (want != (st.st_mode & 0777) && fchmod(fd, want) != 0) error = errno;
  }
  for (std::size_t done = 0; error == 0 && done < size;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n == 0) error = ENOSPC;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(fresh.get(), target.get()) != 0) error = errno;
  if (error != 0) unlink(fresh.get());
  if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) error = EIO;
  return error;
}

Outcome get_group(const char *group, scache_param **params) {
  if (!valid_request(group, params)) return {-1, EINVAL};
  Group stored;
  if (const int e = stored.read(store_dir(), group)) return {-1, e};
  int count = 0;
  int first_error = 0;
  for (scache_param **p = params; *p != nullptr; ++p) {
    const int e = read_param(stored, **p);
    if (e == 0) {
      ++count;
    } else if (first_error == 0) {
      first_error = e;
    }
  }
  return {count, first_error};
}

Outcome set_group(const char *group, scache_param **params, int flags) {
  if (!valid_request(group, params)) return {-1, EINVAL};
  const char *dir = store_dir();
  WriteLock lock;
  int e = lock.take(dir, false);
  // A store whose lock file is gone still has its groups.
  if (e == ENOENT && exists(dir, file_of(group))) e = lock.take(dir, true);
  if (e != 0) return {-1, e};
  Group stored;
  if ((e = stored.read(dir, group)) != 0) return {-1, e};

  std::size_t given = 0;
  while (params[given] != nullptr) ++given;
  if (!stored.reserve(given)) return {-1, ENOMEM};
  const bool create = (flags & kFlagCreate) != 0;
  int count = 0;
  int first_error = 0;
  for (scache_param **p = params; *p != nullptr; ++p) {
    Record record{};
    e = record_of(**p, &record);
    Record *existing = e == 0 ? stored.find((*p)->name) : nullptr;
    if (e == 0 && existing == nullptr && !create) e = ENOENT;
    if (e != 0) {
      if (first_error == 0) first_error = e;
      continue;
    }
    if (existing != nullptr) {
      *existing = record;
    } else {
      stored.add(record);
    }
    ++count;
  }
  if (count == 0) return {0, first_error};
  Bytes bytes;
  std::size_t size = 0;
  if ((e = stored.serialize(&bytes, &size)) != 0 ||
      (e = replace_file(dir, group, bytes.get(), size)) != 0) {
    return {-1, e};  // nothing of this call is stored
  }
  return {count, first_error};
}

// Makes dir and its missing parents with mode 0755. 0 or the errno value.
int make_dirs(const char *dir) {
  char path[PATH_MAX];
  const std::size_t length = std::strlen(dir);
  if (length >= sizeof path) return ENAMETOOLONG;
  std::memcpy(path, dir, length + 1);
  for (std::size_t i = 1; i <= length; ++i) {
    if (path[i] != '/' && path[i] != '\0') continue;
    const char kept = path[i];
    path[i] = '\0';
    if (mkdir(path, 0755) == 0) {
      // The mode the folder is meant to have, whatever the umask.
      const Fd made(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.get() < 0 || fchmod(made.get(), 0755) != 0) return errno;
    } else if (errno != EEXIST) {
      return errno;
    }
    path[i] = kept;
  }
  struct stat st;
  if (stat(dir, &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

Outcome create_group(const char *group) {
  if (!valid_name(group)) return {-1, EINVAL};
  const char *dir = store_dir();
  {
    // An existing group needs no lock.
    Group stored;
    const int e = stored.read(dir, group);
    if (e == 0) return {0, 0};
    if (e != ENOENT && e != EIO) return {-1, e};
  }
  if (const int e = make_dirs(dir)) return {-1, e};
  WriteLock lock;
  if (const int e = lock.take(dir, true)) return {-1, e};
  Group stored;
  int e = stored.read(dir, group);
  if (e == 0) return {0, 0};
  // A group whose file is damaged cannot be read; it is made again, empty.
  if (e != ENOENT && e != EIO) return {-1, e};
  Group empty;
  Bytes bytes;
  std::size_t size = 0;
  if ((e = empty.serialize(&bytes, &size)) != 0 ||
      (e = replace_file(dir, group, bytes.get(), size)) != 0) {
    return {-1, e};
  }
  return {0, 0};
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
