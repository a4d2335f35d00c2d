// SPDX-License-Identifier: MIT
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
// Nothing is kept between calls: every call reads STATUSCACHE_DIR and opens what it needs,
// and lets all of it go before it returns. A write does every step relative to one
// descriptor of the store folder.

#include <statuscache.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>  // renameat
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "base/unique_fd.h"
#include "locations.h"

#define SC_EXPORT __attribute__((visibility("default")))

namespace statuscache {
namespace {

constexpr int kTypeAny = 0;
constexpr int kTypeInt = 1;
constexpr int kTypeString = 3;
constexpr int kFlagCreate = 2;
constexpr std::size_t kIntSize = 4;
constexpr std::size_t kMaxName = 255;
// A writer's new file is "..new-<pid>-<n>-<try>"; earlier versions named theirs "..new".
constexpr const char *kNewPrefix = "..new";
// Where writers that wait for the lock say so.
constexpr const char *kWaitingName = "..waiting";
constexpr const char *kDotGroupName = "...";
// The largest group file: a device's groups hold a few small values. A larger file is
// damage (it is refused unread); a write that would make one fails with ENOSPC.
constexpr std::size_t kMaxGroupFile = std::size_t{1} << 20;
constexpr std::uint32_t kMagic = 0x31474353;  // "SCG1" read in little-endian order
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRecordHead = 6;  // type, name length, value length
// How long a writer waits for the writers' lock before it fails with EBUSY: a write holds it
// for a few milliseconds, even of a full group on a slow board.
constexpr long kWriterWaitSeconds = 5;

const char *store_dir() {
  const char *dir = std::getenv(STANDIN_STATUSCACHE_VARIABLE);
  return dir != nullptr && *dir != '\0' ? dir : STANDIN_STATUSCACHE_DEFAULT;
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

// n elements of T: inline for the few parameters and small groups of a device, else from
// malloc().
template <typename T, std::size_t Inline>
class Array {
 public:
  Array() = default;
  Array(const Array &) = delete;
  Array &operator=(const Array &) = delete;
  ~Array() {
    if (data_ != inline_) std::free(data_);
  }
  // Once per object; false without memory.
  bool allocate(std::size_t n) {
    if (n > Inline) {
      data_ = n > SIZE_MAX / sizeof(T) ? nullptr : static_cast<T *>(std::malloc(n * sizeof(T)));
    }
    return data_ != nullptr;
  }
  T *get() const { return data_; }
  T &operator[](std::size_t i) const { return data_[i]; }

 private:
  T inline_[Inline];
  T *data_ = inline_;
};

using Bytes = Array<unsigned char, 512>;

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

std::size_t stored_size(const Record &r) { return kRecordHead + r.name_size + r.value_size; }

// The record at bytes[at] of a file of size bytes; false when it is not sane.
bool parse_record(const unsigned char *bytes, std::size_t size, std::size_t at, Record *r) {
  if (size - at < kRecordHead) return false;
  *r = Record{bytes[at], nullptr, bytes[at + 1], nullptr, load32(bytes + at + 2)};
  at += kRecordHead;
  if (r->name_size == 0 || r->name_size > size - at || r->value_size > size - at - r->name_size ||
      (r->type != kTypeInt && r->type != kTypeString) ||
      (r->type == kTypeInt && r->value_size != kIntSize)) {
    return false;
  }
  r->name = reinterpret_cast<const char *>(bytes + at);
  r->value = bytes + at + r->name_size;
  return true;
}

// A group's file as read: its bytes, checked whole before any record is used. What a read
// holds is these bytes and nothing in proportion to the number of records.
class GroupFile {
 public:
  // Reads the file named name relative to the folder at (or AT_FDCWD with a path). 0, or
  // ENOENT when there is no such group, EIO when its file is not a sane group file, another
  // errno value when it cannot be read.
  int read(int at, const char *name) {
    // O_NONBLOCK: a FIFO put in place of the file must not stall the open.
    const Fd fd(openat(at, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // ELOOP: a symbolic link in place of the file; EOVERFLOW: a file too large to be one;
    // ENXIO: a socket.
    if (fd.get() < 0) return errno == ELOOP || errno == EOVERFLOW || errno == ENXIO ? EIO : errno;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return errno == EOVERFLOW ? EIO : errno;
    if (!S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kHeaderSize) ||
        st.st_size > static_cast<off_t>(kMaxGroupFile)) {
      return EIO;
    }
    size_ = static_cast<std::size_t>(st.st_size);
    if (!bytes_.allocate(size_)) return ENOMEM;
    std::size_t done = 0;
    while (done < size_) {
      const ssize_t n = ::read(fd.get(), bytes_.get() + done, size_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return EIO;  // shorter than it was a moment ago
      done += static_cast<std::size_t>(n);
    }
    const unsigned char *bytes = bytes_.get();
    if (load32(bytes) != kMagic ||
        load32(bytes + 4) != crc32(bytes + kHeaderSize, size_ - kHeaderSize)) {
      return EIO;
    }
    Record r;
    for (std::size_t at_byte = kHeaderSize; at_byte < size_; at_byte += stored_size(r)) {
      if (!parse_record(bytes, size_, at_byte, &r)) return EIO;
    }
    return 0;
  }

  // Calls visit(record, offset) for every record, in file order; after a read() of 0.
  template <typename Visit>
  void each(Visit &&visit) const {
    Record r;
    for (std::size_t at = kHeaderSize; at < size_; at += stored_size(r)) {
      parse_record(bytes_.get(), size_, at, &r);
      visit(r, at);
    }
  }

  // The record at an offset that each() gave.
  Record at(std::size_t offset) const {
    Record r;
    parse_record(bytes_.get(), size_, offset, &r);
    return r;
  }

 private:
  Bytes bytes_;
  std::size_t size_ = kHeaderSize;
};

constexpr std::uint32_t kNone = UINT32_MAX;

// The parameters of one call by name: a hash table of the first parameter of each name, so
// that matching a group's records to a call's parameters costs one look-up per record and
// per parameter. head(i) is the first parameter of the name of parameter i.
class NameIndex {
 public:
  // false without memory.
  bool build(scache_param *const *params, std::size_t count) {
    std::size_t capacity = 32;
    while (capacity < 2 * count) capacity *= 2;
    if (!slots_.allocate(capacity) || !heads_.allocate(count) || !sizes_.allocate(count)) {
      return false;
    }
    params_ = params;
    mask_ = capacity - 1;
    for (std::size_t i = 0; i < capacity; ++i) slots_[i] = kNone;
    for (std::size_t i = 0; i < count; ++i) {
      const char *name = params[i]->name;
      sizes_[i] = static_cast<unsigned char>(std::strlen(name));
      std::size_t slot = hash(name, sizes_[i]) & mask_;
      while (slots_[slot] != kNone && !same(slots_[slot], name, sizes_[i])) {
        slot = (slot + 1) & mask_;
      }
      if (slots_[slot] == kNone) slots_[slot] = static_cast<std::uint32_t>(i);
      heads_[i] = slots_[slot];
    }
    return true;
  }

  // The first parameter of that name, or kNone.
  std::uint32_t find(const char *name, std::size_t size) const {
    for (std::size_t slot = hash(name, size) & mask_; slots_[slot] != kNone;
         slot = (slot + 1) & mask_) {
      if (same(slots_[slot], name, size)) return slots_[slot];
    }
    return kNone;
  }
  std::uint32_t head(std::size_t i) const { return heads_[i]; }

 private:
  // FNV-1a.
  static std::size_t hash(const char *name, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
  }
  bool same(std::uint32_t i, const char *name, std::size_t size) const {
    return sizes_[i] == size && std::memcmp(params_[i]->name, name, size) == 0;
  }

  scache_param *const *params_ = nullptr;
  std::size_t mask_ = 0;
  Array<std::uint32_t, 32> slots_;
  Array<std::uint32_t, 16> heads_;
  Array<unsigned char, 16> sizes_;  // names are at most 255 bytes
};

// Where each parameter of a call is stored in a group's file: offsets[i] is the offset of the
// first record named like parameter i, or kNone. 0 or ENOMEM.
int match(const GroupFile &file, scache_param *const *params, std::size_t count,
          NameIndex *index, Array<std::uint32_t, 16> *offsets) {
  if (!index->build(params, count) || !offsets->allocate(count)) return ENOMEM;
  for (std::size_t i = 0; i < count; ++i) (*offsets)[i] = kNone;
  file.each([&](const Record &r, std::size_t offset) {
    const std::uint32_t head = index->find(r.name, r.name_size);
    if (head != kNone && (*offsets)[head] == kNone) {
      (*offsets)[head] = static_cast<std::uint32_t>(offset);
    }
  });
  for (std::size_t i = 0; i < count; ++i) (*offsets)[i] = (*offsets)[index->head(i)];
  return 0;
}

std::size_t count_of(scache_param *const *params) {
  std::size_t n = 0;
  while (params[n] != nullptr) ++n;
  return n;
}

// Result and errno of one call; an error of 0 leaves errno alone.
struct Outcome {
  int result;
  int error;
};

// The errno value a call that fails as a whole may leave, for any the system gave: the
// header lists them.
int documented(int e) {
  switch (e) {
    case ENOENT:
    case EINVAL:
    case EACCES:
    case EROFS:
    case ENOSPC:
    case EIO:
    case EBUSY:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case ENOTDIR:
    case ENAMETOOLONG:
      return e;
    case EDQUOT:
      return ENOSPC;
    case EPERM:
      return EACCES;
    default:
      return EIO;
  }
}
// Whether this thread is inside a call. A signal handler that interrupted one and calls
// again would wait for what its own thread holds (the writers' lock, the queue's mutex):
// that call fails at once instead. Static TLS (initial-exec) is there from the thread's
// start, so a handler's first look at it allocates nothing; a handler runs on the thread it
// interrupted, so plain stores, kept in order by signal fences, are all it needs.
thread_local volatile sig_atomic_t t_inside_call __attribute__((tls_model("initial-exec"))) = 0;

// Nothing here throws (the library is built without exceptions): memory that runs out is
// an outcome like any other, -1 with errno ENOMEM. Cancellation is disabled for the call:
// what a call holds (descriptors, the writers' lock) is let go before it returns, whenever
// another thread cancels this one, which is then cancelled at its next cancellation point
// after the call.
template <typename Body>
int c_call(Body &&body) noexcept {
  if (t_inside_call != 0) {
    errno = EDEADLK;  // a signal handler's call inside a call of its thread
    return -1;
  }
  t_inside_call = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  int cancel_state;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
  const int saved = errno;
  Outcome outcome = body();
  if (outcome.result < 0) outcome.error = documented(outcome.error);
  pthread_setcancelstate(cancel_state, nullptr);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_inside_call = 0;
  errno = outcome.error != 0 ? outcome.error : saved;
  return outcome.result;
}

// 0 when the parameter was read from the record, else the errno value telling why not.
int read_param(const Record &r, const scache_param &param) {
  if (param.type != kTypeAny && param.type != r.type) return EINVAL;
  if (param.data == nullptr) return EINVAL;
  if (r.type == kTypeInt) {
    if (param.size < kIntSize) return ERANGE;
    std::memcpy(param.data, r.value, kIntSize);
    return 0;
  }
  if (param.size <= r.value_size) return ERANGE;
  if (r.value_size > 0) std::memcpy(param.data, r.value, r.value_size);
  static_cast<char *>(param.data)[r.value_size] = '\0';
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

// A time CLOCK_MONOTONIC reaches kWriterWaitSeconds after the object is made: setting the
// wall clock (a board without a clock sets it at boot) neither shortens nor lengthens a wait.
class Deadline {
 public:
  Deadline() {
    clock_gettime(CLOCK_MONOTONIC, &end_);
    end_.tv_sec += kWriterWaitSeconds;
  }
  bool passed() const {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > end_.tv_sec || (now.tv_sec == end_.tv_sec && now.tv_nsec >= end_.tv_nsec);
  }
  const struct timespec &end() const { return end_; }

 private:
  struct timespec end_;
};

// Pauses between two tries of a lock, from 50 us up to 2 ms. A signal ends a pause early;
// the deadline still bounds the wait.
class Backoff {
 public:
  void pause() {
    const struct timespec t{0, pause_ns_};
    nanosleep(&t, nullptr);
    if (pause_ns_ < kLongest) pause_ns_ *= 2;
  }
  static void longest() {
    const struct timespec t{0, kLongest};
    nanosleep(&t, nullptr);
  }

 private:
  static constexpr long kLongest = 2000000;
  long pause_ns_ = 50000;
};

// "<prefix>-<a>-<b>-<c>" into name, without snprintf(), which a signal handler may not call.
template <std::size_t N>
void name_with_numbers(char (&name)[N], const char *prefix, unsigned long a, unsigned long b,
                       unsigned long c) {
  static_assert(N >= 80, "room for the prefix and three numbers");
  std::size_t at = 0;
  while (*prefix != '\0' && at < 16) name[at++] = *prefix++;
  for (unsigned long n : {a, b, c}) {
    name[at++] = '-';
    char digits[20];
    std::size_t k = 0;
    do {
      digits[k++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (k > 0) name[at++] = digits[--k];
  }
  name[at] = '\0';
}

// Moves the entry name of the folder out of the way, whatever it is: removes it, or when it
// is a folder that cannot be removed, renames it to a name with "..", which no group has. 0
// or the errno value.
int clear_entry(int dir, const char *name) {
  if (unlinkat(dir, name, 0) == 0 || errno == ENOENT) return 0;
  if (errno != EISDIR && errno != EPERM) return errno;
  if (unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
  int error = EIO;
  for (unsigned attempt = 0; attempt < 4; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char aside[80];
    name_with_numbers(aside, "..left", static_cast<unsigned long>(getpid()),
                      static_cast<unsigned long>(now.tv_nsec), attempt);
    struct stat st;
    if (fstatat(dir, aside, &st, AT_SYMLINK_NOFOLLOW) == 0) continue;  // taken: another name
    if (renameat(dir, name, dir, aside) == 0 || errno == ENOENT) return 0;
    error = errno;
  }
  return error;
}


// Keeps the process's own writing threads apart, in turn: a writer that finds it held joins
// the end of a queue and sleeps, and the one that releases it hands it to the writer at the
// head, so writers get it in the order they asked and none is kept out by others taking it
// again and again. A writer whose wait ends leaves the queue. fork() copies all this as it
// is, possibly held by a thread the child does not have and with waiters that are not there:
// the child starts with it free and nobody waiting (the handler below).
struct Waiter {
  Waiter *next = nullptr;
  bool granted = false;
};
struct Writers {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool held = false;
  Waiter *head = nullptr;  // the queue, oldest first; each node lives on its waiter's stack
  Waiter *tail = nullptr;
};
Writers g_writers;
// The store folder's descriptor on which the holder of g_writers takes (or holds) the
// folder's lock, else -1. A child made with fork() shares the open folder, and with it the
// lock: it closes its copy at once (the handler below), so that the lock stays its parent's
// alone and ends with the parent's write or life.
std::atomic<int> g_locked_folder{-1};
pthread_once_t g_fork_handler = PTHREAD_ONCE_INIT;
void free_writers_in_child() {
  new (&g_writers) Writers();
  t_inside_call = 0;  // the child's one thread starts outside any call
  const int fd = g_locked_folder.exchange(-1);
  if (fd >= 0) close(fd);
}
void register_fork_handler() { pthread_atfork(nullptr, nullptr, free_writers_in_child); }

void leave_queue(Writers &w, Waiter *me) {
  for (Waiter **link = &w.head; *link != nullptr; link = &(*link)->next) {
    if (*link != me) continue;
    *link = me->next;
    if (w.tail == me) w.tail = nullptr;
    break;
  }
  if (w.tail == nullptr)
    for (Waiter *n = w.head; n != nullptr; n = n->next) w.tail = n;
}

// Takes the process's writers' lock, waiting until the deadline at most.
bool take_writers(const Deadline &deadline) {
  pthread_once(&g_fork_handler, register_fork_handler);
  Writers &w = g_writers;
  pthread_mutex_lock(&w.mutex);
  Waiter me;
  if (!w.held) {
    w.held = me.granted = true;
  } else {
    (w.tail != nullptr ? w.tail->next : w.head) = &me;
    w.tail = &me;
    int waited = 0;
    while (!me.granted && waited != ETIMEDOUT)
      waited = pthread_cond_clockwait(&w.changed, &w.mutex, CLOCK_MONOTONIC, &deadline.end());
    if (!me.granted) leave_queue(w, &me);
  }
  pthread_mutex_unlock(&w.mutex);
  return me.granted;
}

// Hands the lock to the oldest waiter, or frees it.
void release_writers() {
  Writers &w = g_writers;
  pthread_mutex_lock(&w.mutex);
  if (Waiter *next = w.head) {
    w.head = next->next;
    if (w.head == nullptr) w.tail = nullptr;
    next->granted = true;  // it stays held, now by that writer
    pthread_cond_broadcast(&w.changed);
  } else {
    w.held = false;
  }
  pthread_mutex_unlock(&w.mutex);
}

// Turns among the processes that wait for the folder's lock, which the kernel does not keep:
// a process that has just let the lock go would take it again before the others, who sleep
// between their tries, see it free. A process that waits says so with a read lock (fcntl
// F_RDLCK, which the kernel drops with the process and a forked child does not inherit) on
// the file "..waiting"; one about to take the lock that finds another waiting first sleeps
// the longest pause, in which each of them tries once. Only turns depend on this file:
// whatever stands at its name (nothing, junk), the folder's lock alone keeps writers apart.
// A process's locks on the file go with any of its descriptors of it, so only the thread at
// the head of the process's queue opens it.
class Turns {
 public:
  // Whether another process waits for the lock.
  bool others_wait(int dir) {
    open(dir, false);
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return fd_.get() >= 0 && fcntl(fd_.get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  }
  // Says that this process waits, until the object ends.
  void wait(int dir) {
    if (fd_.get() < 0) open(dir, true);
    struct flock lock{};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fd_.get() >= 0) fcntl(fd_.get(), F_SETLK, &lock);
  }

 private:
  void open(int dir, bool create) {
    const int fd = openat(dir, kWaitingName,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd);
      return;
    }
    fd_.reset(fd);
  }

  Fd fd_{-1};
};

// The writers' lock of a store, held from take() to the end of the object: first the
// process's own (g_writers), which keeps the process's threads apart, then a lock on the
// store folder itself (flock() on the descriptor every step of the write goes through),
// which keeps the processes apart. The lock is the folder's, not a file's: no name in the
// folder can be removed, replaced or planted so that two writers hold it at once, and a
// writer in a folder made in place of the one it locked is told so when it is done
// (Folder::still_named). The kernel drops the lock when the descriptor is closed, and so
// when its process dies; a child made with fork() closes its copy (free_writers_in_child).
class WriteLock {
 public:
  WriteLock() = default;
  WriteLock(const WriteLock &) = delete;
  WriteLock &operator=(const WriteLock &) = delete;
  ~WriteLock() {
    if (dir_ >= 0) {
      // Unlocked before it is forgotten: a child forked after this has nothing to close.
      flock(dir_, LOCK_UN);
      g_locked_folder.store(-1);
    }
    if (own_) release_writers();
  }

  // 0 with the lock held, or the errno value: EBUSY when the lock stayed taken until the
  // deadline.
  int take(int dir, const Deadline &deadline) {
    if (!take_writers(deadline)) return EBUSY;
    own_ = true;
    // Named before it is locked, so that a fork() at any moment finds it.
    g_locked_folder.store(dir);
    dir_ = dir;
    Turns turns;
    bool waiting = turns.others_wait(dir);
    if (waiting) {
      turns.wait(dir);
      Backoff::longest();
    }
    for (Backoff backoff; flock(dir, LOCK_EX | LOCK_NB) != 0; backoff.pause()) {
      if (errno != EWOULDBLOCK && errno != EINTR) return errno;
      if (deadline.passed()) return EBUSY;
      if (!waiting) turns.wait(dir);
      waiting = true;
    }
    return 0;  // and this process waits no more
  }

 private:
  int dir_ = -1;
  bool own_ = false;
};

// The errno value for a file that would not be made: on a read-only mount a process that
// may not write the folder learns that nobody may.
int create_error(int dir) {
  const int e = errno;
  struct statvfs fs;
  if (e == EACCES && fstatvfs(dir, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return EROFS;
  return e;
}

// Removes what killed writers left of their new files. Only the holder of the folder's lock
// makes such a file, so under the lock every one found is a leftover. A folder that someone
// fills with entries makes the look longer, never longer than the writers' wait.
void clear_leftovers(int dir, const Deadline &deadline) {
  if (lseek(dir, 0, SEEK_SET) != 0) return;
  alignas(struct dirent64) char buffer[2048];
  for (ssize_t n; !deadline.passed() && (n = getdents64(dir, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
      at += entry->d_reclen;
      if (std::strncmp(entry->d_name, kNewPrefix, std::strlen(kNewPrefix)) == 0) {
        unlinkat(dir, entry->d_name, 0);  // a folder planted there stays: names differ
      }
    }
  }
}

// Makes this call's new file in the folder dir, with a name no other file of the folder has:
// its descriptor and its name, or -1 with errno.
int make_new_file(int dir, char (&name)[80]) {
  static unsigned long g_made = 0;  // changed by the holder of the writers' lock only
  for (unsigned attempt = 0; attempt < 8; ++attempt) {
    name_with_numbers(name, kNewPrefix, static_cast<unsigned long>(getpid()), g_made++, attempt);
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Replaces the group's file with bytes, under the writers' lock: writes them into a new
// file of this call's own and renames it over the group's, both in the folder dir. A folder
// in place of the group's file is moved out of the way first. 0 or the errno value (the
// group is as before).
int replace_file(int dir, const char *group, const unsigned char *bytes, std::size_t size,
                 const Deadline &deadline) {
  const char *target = file_of(group);
  clear_leftovers(dir, deadline);
  char name[80];
  const int fd = make_new_file(dir, name);
  // ENOENT: the folder was removed meanwhile; a write into it would be lost.
  if (fd < 0) return create_error(dir);
  int error = 0;
  struct stat st;
  struct stat folder;
  if (fstat(fd, &st) != 0 || fstat(dir, &folder) != 0) {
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
  // Only this call's own file is published: the name must still name it.
  struct stat now;
  if (error == 0 && (fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                     now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
    return EIO;  // not ours to rename, nor to remove
  }
  if (error == 0 && renameat(dir, name, dir, target) != 0) {
    error = errno;
    // A folder in place of the group's file.
    if ((error == EISDIR || error == ENOTEMPTY || error == EEXIST) &&
        clear_entry(dir, target) == 0) {
      error = renameat(dir, name, dir, target) == 0 ? 0 : errno;
    }
  }
  if (error != 0) unlinkat(dir, name, 0);
  return error;
}

// The store folder, open for the steps of one call, which all name their files relative to
// it: a folder removed or replaced meanwhile is never mixed with the new one.
class Folder {
 public:
  // 0 or the errno value (ENOENT: no store).
  int open(const char *dir) {
    path_ = dir;
    fd_.reset(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd_.get() < 0 ? errno : 0;
  }
  int get() const { return fd_.get(); }

  // 0 when the folder's name still gives this folder, else ENOENT (or the errno value of a
  // name that gives nothing): a write done here is then not in the store the name gives
  // (the folder was moved away, a symbolic link was pointed elsewhere), and is not
  // acknowledged.
  int still_named() const {
    struct stat opened, named;
    if (fstat(fd_.get(), &opened) != 0) return errno;
    if (stat(path_, &named) != 0) return errno;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? 0 : ENOENT;
  }

 private:
  Fd fd_{-1};
  const char *path_ = nullptr;
};


Outcome get_group(const char *group, scache_param **params) {
  if (!valid_request(group, params)) return {-1, EINVAL};
  // One step: the group's file is opened by its path.
  const Path path(store_dir(), file_of(group));
  if (!path.ok()) return {-1, ENOMEM};
  GroupFile stored;
  if (const int e = stored.read(AT_FDCWD, path.get())) return {-1, e};
  const std::size_t given = count_of(params);
  NameIndex index;
  Array<std::uint32_t, 16> offsets;
  if (const int e = match(stored, params, given, &index, &offsets)) return {-1, e};
  int count = 0;
  int first_error = 0;
  for (std::size_t i = 0; i < given; ++i) {
    const int e = offsets[i] == kNone ? ENOENT : read_param(stored.at(offsets[i]), *params[i]);
    if (e == 0) {
      ++count;
    } else if (first_error == 0) {
      first_error = e;
    }
  }
  return {count, first_error};
}

// What a write does with each of its parameters.
enum Action : unsigned char { kLeftOut, kReplace, kAppend };

Outcome set_group(const char *group, scache_param **params, int flags) {
  if (!valid_request(group, params)) return {-1, EINVAL};
  const Deadline deadline;
  Folder dir;
  int e = dir.open(store_dir());
  if (e != 0) return {-1, e};
  WriteLock lock;
  if ((e = lock.take(dir.get(), deadline)) != 0) return {-1, e};
  GroupFile stored;
  if ((e = stored.read(dir.get(), file_of(group))) != 0) return {-1, e};

  const std::size_t given = count_of(params);
  NameIndex index;
  Array<std::uint32_t, 16> offsets;
  Array<Record, 16> records;
  Array<unsigned char, 16> actions;
  if ((e = match(stored, params, given, &index, &offsets)) != 0) return {-1, e};
  if (!records.allocate(given) || !actions.allocate(given)) return {-1, ENOMEM};
  const bool create = (flags & kFlagCreate) != 0;
  int count = 0;
  int first_error = 0;
  for (std::size_t i = 0; i < given; ++i) {
    actions[i] = kLeftOut;
    // A name given twice: its first parameter is written, the others are left out.
    e = index.head(i) != i ? EINVAL : record_of(*params[i], &records[i]);
    // Without the create flag a parameter keeps its type; with it, one of another type is
    // made again with the type given.
    if (e == 0 && offsets[i] != kNone && !create &&
        stored.at(offsets[i]).type != records[i].type) {
      e = EINVAL;
    }
    if (e == 0 && offsets[i] == kNone && !create) e = ENOENT;
    if (e != 0) {
      if (first_error == 0) first_error = e;
      continue;
    }
    actions[i] = offsets[i] != kNone ? kReplace : kAppend;
    ++count;
  }
  if (count == 0) return {0, first_error};

  // The new file: the stored records in their order, each written one replaced, then the
  // new ones in the call's order.
  const auto each_new_record = [&](const auto &visit) {
    stored.each([&](const Record &r, std::size_t offset) {
      const std::uint32_t i = index.find(r.name, r.name_size);
      const bool replaced = i != kNone && actions[i] == kReplace && offsets[i] == offset;
      visit(replaced ? records[i] : r);
    });
    for (std::size_t i = 0; i < given; ++i) {
      if (actions[i] == kAppend) visit(records[i]);
    }
  };
  std::size_t size = kHeaderSize;
  bool too_large = false;
  const auto add = [&](const Record &r) {
    if (too_large) return;
    if (r.value_size > kMaxGroupFile || stored_size(r) > kMaxGroupFile - size) {
      too_large = true;
    } else {
      size += stored_size(r);
    }
  };
  each_new_record(add);
  if (too_large) return {-1, ENOSPC};  // nothing of this call is stored
  Bytes bytes;
  if (!bytes.allocate(size)) return {-1, ENOMEM};
  unsigned char *p = bytes.get() + kHeaderSize;
  const auto put = [&](const Record &r) {
    p[0] = r.type;
    p[1] = static_cast<unsigned char>(r.name_size);
    store32(p + 2, static_cast<std::uint32_t>(r.value_size));
    std::memcpy(p + kRecordHead, r.name, r.name_size);
    if (r.value_size > 0) std::memcpy(p + kRecordHead + r.name_size, r.value, r.value_size);
    p += stored_size(r);
  };
  each_new_record(put);
  store32(bytes.get(), kMagic);
  store32(bytes.get() + 4, crc32(bytes.get() + kHeaderSize, size - kHeaderSize));
  if ((e = replace_file(dir.get(), group, bytes.get(), size, deadline)) != 0) return {-1, e};
  if ((e = dir.still_named()) != 0) return {-1, e};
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
    const Path path(dir, file_of(group));
    if (!path.ok()) return {-1, ENOMEM};
    GroupFile stored;
    const int e = stored.read(AT_FDCWD, path.get());
    if (e == 0) return {0, 0};
    if (e != ENOENT && e != EIO) return {-1, e};
  }
  if (const int e = make_dirs(dir)) return {-1, e};
  const Deadline deadline;
  Folder folder;
  if (const int e = folder.open(dir)) return {-1, e};
  WriteLock lock;
  if (const int e = lock.take(folder.get(), deadline)) return {-1, e};
  GroupFile stored;
  const int e = stored.read(folder.get(), file_of(group));
  if (e == 0) return {0, 0};
  // A group whose file is damaged cannot be read; it is made again, empty.
  if (e != ENOENT && e != EIO) return {-1, e};
  unsigned char empty[kHeaderSize];
  store32(empty, kMagic);
  store32(empty + 4, crc32(empty, 0));
  if (const int r = replace_file(folder.get(), group, empty, sizeof empty, deadline)) return {-1, r};
  if (const int r = folder.still_named()) return {-1, r};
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
