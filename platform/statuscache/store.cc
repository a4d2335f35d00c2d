#include "store.h"

#include "pages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <statuscache.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace statuscache {
namespace {

// The map is address space, not memory: 64 MiB holds far more than any device writes, and
// the data file stays far below it (see reclaim_readers()).
constexpr std::size_t kMapSize = std::size_t{64} << 20;
// A reader slot is held only during one read, so this bounds the reads in progress at one
// moment across the device (and the slots of dead processes not yet freed), not its threads.
constexpr unsigned kMaxReaders = SC_MAX_READERS;
// The reader table's size for kMaxReaders slots: LMDB keeps a header of two cache lines and
// one cache line per slot; a little more is harmless (LMDB then counts more slots).
constexpr std::size_t kCacheLine = 64;
constexpr std::size_t kLockFileSize = ((kMaxReaders + 4) * kCacheLine + 4095) / 4096 * 4096;
// MDB_NOTLS: read transactions belong to our calls, not to LMDB's own TLS.
// MDB_NOSYNC: commits are not flushed to the disk. A killed process loses nothing that
// was committed (the data is in the page cache); only a system crash could, and the store
// lives on a tmpfs that does not survive one anyway.
constexpr unsigned kEnvFlags = MDB_NOTLS | MDB_NOSYNC;
// Files are 0644 under the umask, except in a directory that the device gave to a group
// (see file_modes_for()).
constexpr mode_t kFileMode = 0644;
constexpr mode_t kDirMode = 0755;
constexpr const char *kDataFile = "/data.mdb";
// Free space below which a commit that the file system took only in part counts as one
// that did not fit.
constexpr std::uint64_t kNearlyFull = std::uint64_t{256} << 10;
constexpr const char *kLockFile = "/lock.mdb";

// Counts the processes along a chain of fork()s: a handle opened under another value
// belongs to an ancestor process and must be neither used nor closed here.
std::atomic<std::uint64_t> g_generation{1};

std::uint64_t current_generation() { return g_generation.load(std::memory_order_relaxed); }

// Holds a mutex for the life of a scope.
class MutexLock {
 public:
  explicit MutexLock(pthread_mutex_t *mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  MutexLock(const MutexLock &) = delete;
  MutexLock &operator=(const MutexLock &) = delete;
  ~MutexLock() { pthread_mutex_unlock(mutex_); }

 private:
  pthread_mutex_t *mutex_;
};

// dir followed by name (a store file's, or nothing), in memory from malloc(); ok() is false
// when there was none.
class Path {
 public:
  explicit Path(const char *dir, const char *name = "") {
    const std::size_t dir_size = std::strlen(dir);
    const std::size_t name_size = std::strlen(name);
    text_ = static_cast<char *>(std::malloc(dir_size + name_size + 1));
    if (text_ == nullptr) return;
    std::memcpy(text_, dir, dir_size);
    std::memcpy(text_ + dir_size, name, name_size + 1);
  }
  Path(const Path &) = delete;
  Path &operator=(const Path &) = delete;
  ~Path() { std::free(text_); }
  bool ok() const { return text_ != nullptr; }
  char *get() const { return text_; }

 private:
  char *text_;
};

// Static storage whose object is never destroyed: threads may still read while the
// process exits, and thread-exit handlers use the registry after static destruction.
template <typename T>
class NoDestructor {
 public:
  NoDestructor() { new (storage_) T(); }
  T &operator*() { return *std::launder(reinterpret_cast<T *>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace

// All stores of the process, and the handles it inherited from its parent.
class Registry {
 public:
  static Registry &get() {
    static NoDestructor<Registry> registry;
    return *registry;
  }

  Registry() { pthread_atfork(&prepare_fork, &parent_after_fork, &child_after_fork); }

  Store *find(const char *dir, bool create, int *err);

 private:
  // The registry is consistent in the child: no other thread holds its lock at fork().
  static void prepare_fork() { pthread_mutex_lock(&get().mutex_); }
  static void parent_after_fork() { pthread_mutex_unlock(&get().mutex_); }
  static void child_after_fork() {
    g_generation.fetch_add(1, std::memory_order_relaxed);
    EnvGate::reset_places_after_fork();
    Registry &registry = get();
    for (Store *store = registry.stores_; store != nullptr; store = store->next_) {
      store->env_.get_deleter().close = false;
    }
    pthread_mutex_unlock(&registry.mutex_);
  }

  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  // A list through Store::next_, newest first; those of ancestors stay, never closed.
  Store *stores_ = nullptr;
};

namespace {

struct ThreadCache {
  char *dir = nullptr;  // STATUSCACHE_DIR of the last call (from malloc()) and its store
  Store *store = nullptr;
  std::uint64_t generation = 0;

  ThreadCache() = default;
  ThreadCache(const ThreadCache &) = delete;
  ThreadCache &operator=(const ThreadCache &) = delete;
  ~ThreadCache() { std::free(dir); }
};

thread_local ThreadCache t_cache;

// mkdir -p with mode 0755 for each directory made, whatever the umask.
int make_directories(const char *dir) {
  const Path copy(dir);
  if (!copy.ok()) return ENOMEM;
  char *path = copy.get();
  const std::size_t size = std::strlen(path);
  for (std::size_t i = 1; i <= size; ++i) {
    if (i < size && path[i] != '/') continue;
    if (path[i - 1] == '/') continue;
    const char saved = path[i];
    path[i] = '\0';
    if (mkdir(path, kDirMode) == 0) {
      chmod(path, kDirMode);
    } else if (errno != EEXIST) {
      return errno;
    }
    path[i] = saved;
  }
  return 0;
}

// 0 with the data file's size in *size, -1 when there is none; ENOMEM when memory ran out.
// An empty data file is one whose creation failed: no store. (remove_failed_store() takes
// away what a failed creation leaves; a data file that is cut short otherwise is a damaged
// store.)
int data_file_size(const char *dir, off_t *size) {
  // stat, never open(): closing any descriptor of a store file would drop the process's
  // locks on it.
  const Path path(dir, kDataFile);
  if (!path.ok()) return ENOMEM;
  struct stat st;
  *size = stat(path.get(), &st) == 0 ? st.st_size : -1;
  return 0;
}

int open_retrying(const char *path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The modes of the files made in dir. Normally kFileMode under the umask: only the owner
// changes the store, and only the owner's processes (and root) can use it. A directory with
// the setgid bit belongs to a group that the device set up to share the store: its members
// need to write the reader table to read, so that is made group-writable; the data file is
// group-writable only when the directory is too. Those modes are set whatever the umask.
struct FileModes {
  mode_t lock;
  mode_t data;
  bool forced;  // set with fchmod, past the umask
};

FileModes file_modes_for(const char *dir) {
  struct stat st;
  if (stat(dir, &st) != 0 || (st.st_mode & S_ISGID) == 0) return {kFileMode, kFileMode, false};
  const mode_t data = (st.st_mode & S_IWGRP) != 0 ? kFileMode | S_IWGRP : kFileMode;
  return {kFileMode | S_IWGRP, data, true};
}

// Makes the reader table of dir if it is missing and allocates all of its pages, so that a
// full file system fails here with ENOSPC instead of faulting a reader that takes a slot on
// a page that was never allocated. 0, or an errno value; *created tells whether the file
// is new. Runs before this process opens the environment, as closing the descriptor drops
// the process's locks on the file.
int prepare_lock_file(const char *dir, const FileModes &modes, bool *created) {
  *created = false;
  const Path path(dir, kLockFile);
  if (!path.ok()) return ENOMEM;
  int fd = open_retrying(path.get(), O_RDWR | O_CREAT | O_EXCL, modes.lock);
  if (fd >= 0) {
    *created = true;
    if (modes.forced) fchmod(fd, modes.lock);
  } else if (errno == EEXIST) {
    fd = open_retrying(path.get(), O_RDWR, 0);
  }
  if (fd < 0) return errno;
  int e = 0;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    e = errno;
  } else {
    const off_t size = std::max<off_t>(st.st_size, static_cast<off_t>(kLockFileSize));
    do {
      e = posix_fallocate(fd, 0, size);
    } while (e == EINTR);
    // A file system without fallocate leaves the file as it is: there the pages are
    // allocated when written.
    if (e == EOPNOTSUPP) e = 0;
  }
  close(fd);
  if (e != 0 && *created) unlink(path.get());
  return e;
}

// Removes what a failed first open left behind: a data file without both of its meta pages
// (a full disk took the rest), and a reader table made by this call when no data file
// remains.
void remove_failed_store(const char *dir, bool lock_created) {
  const Path data(dir, kDataFile);
  const Path lock(dir, kLockFile);
  if (!data.ok() || !lock.ok()) return;
  struct stat st;
  if (stat(data.get(), &st) == 0 && st.st_size < 2 * sysconf(_SC_PAGESIZE)) unlink(data.get());
  if (lock_created && stat(data.get(), &st) != 0) unlink(lock.get());
}

// 0 when this process may write the data file of dir, else EACCES, EROFS and the like. A
// missing data file is made by this process, so it may write it.
int write_access(const char *dir) {
  const Path data(dir, kDataFile);
  if (!data.ok()) return ENOMEM;
  if (faccessat(AT_FDCWD, data.get(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) return 0;
  return errno;
}

}  // namespace

void StoreFree::operator()(Store *store) const noexcept {
  store->~Store();
  std::free(store);
}

Store *Registry::find(const char *dir, bool create, int *err) {
  const MutexLock lock(&mutex_);
  if (create) {
    if (const int e = make_directories(dir)) {
      *err = e;
      return nullptr;
    }
  }
  struct stat st;
  if (stat(dir, &st) != 0) {
    *err = errno;
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) {
    *err = ENOTDIR;
    return nullptr;
  }
  const DirId id{st.st_dev, st.st_ino};
  const std::uint64_t generation = current_generation();
  for (Store *store = stores_; store != nullptr; store = store->next_) {
    if (store->generation_ == generation && store->id_ == id) return store;
  }
  if (!create) {
    off_t size = -1;
    if (const int e = data_file_size(dir, &size)) {
      *err = e;
      return nullptr;
    }
    if (size <= 0) {
      *err = ENOENT;
      return nullptr;
    }
  }
  StorePtr store;
  if (const int e = Store::open(dir, id, create, &store)) {
    *err = e;
    return nullptr;
  }
  store->generation_ = generation;
  store->next_ = stores_;
  stores_ = store.release();
  return stores_;
}

int to_errno(int rc) {
  switch (rc) {
    case MDB_SUCCESS:
      return 0;
    case MDB_NOTFOUND:
      return ENOENT;
    case MDB_KEYEXIST:
      return EEXIST;
    case MDB_MAP_FULL:
    case MDB_TXN_FULL:
    case MDB_PAGE_FULL:
      return ENOSPC;
    case MDB_READERS_FULL:
      return EAGAIN;
    case MDB_BAD_VALSIZE:
      return EINVAL;
    default:
      // Positive results are errno values from the system; the rest mean a damaged or
      // incompatible store.
      return rc > 0 ? rc : EIO;
  }
}

int ReadView::get(std::string_view key, MDB_val *value) const {
  MDB_val k{key.size(), const_cast<char *>(key.data())};
  return mdb_get(txn_, dbi_, &k, value);
}

int WriteTxn::get(std::string_view key, MDB_val *value) const {
  MDB_val k{key.size(), const_cast<char *>(key.data())};
  return mdb_get(txn_.get(), dbi_, &k, value);
}

int WriteTxn::put(std::string_view key, MDB_val *value, unsigned flags) {
  MDB_val k{key.size(), const_cast<char *>(key.data())};
  return mdb_put(txn_.get(), dbi_, &k, value, flags);
}

int WriteTxn::commit() {
  // mdb_txn_commit frees the transaction whatever its result.
  const int rc = mdb_txn_commit(txn_.release());
  // LMDB reports a write that the file system took only in part as EIO. On a file system
  // that is (all but) full that is a write that does not fit: nothing of it is committed.
  if (rc == EIO && data_fd_ >= 0) {
    struct statvfs vfs;
    if (fstatvfs(data_fd_, &vfs) == 0 &&
        static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize < kNearlyFull) {
      return ENOSPC;
    }
  }
  return rc;
}

Store *Store::find(const char *dir, bool create, int *err) {
  ThreadCache &cache = t_cache;
  const std::uint64_t generation = current_generation();
  if (cache.store != nullptr && cache.generation == generation && std::strcmp(cache.dir, dir) == 0) {
    return cache.store;
  }
  Store *store = Registry::get().find(dir, create, err);
  if (store != nullptr) {
    // Without memory for the copy the next call looks the store up again.
    cache.store = nullptr;
    std::free(cache.dir);
    cache.dir = strdup(dir);
    if (cache.dir != nullptr) {
      cache.store = store;
      cache.generation = generation;
    }
  }
  return store;
}

Store::Store() = default;

Store::~Store() { drop_kept_readers(); }

namespace {

// The places of the process's threads: bit i set while place i has an owner.
std::atomic<std::uint32_t> g_owned_places{0};
static_assert(EnvGate::kPlaces <= 32, "one bit a place");

// A thread's claim on a place, given back when the thread ends.
struct PlaceClaim {
  unsigned place = EnvGate::kSharedPlace;
  bool tried = false;
  ~PlaceClaim() {
    if (place < EnvGate::kPlaces)
      g_owned_places.fetch_and(~(std::uint32_t{1} << place), std::memory_order_release);
  }
};

thread_local PlaceClaim t_place;

}  // namespace

unsigned EnvGate::place() {
  PlaceClaim &claim = t_place;
  if (claim.place == kSharedPlace && !claim.tried) {
    claim.tried = true;
    std::uint32_t owned = g_owned_places.load(std::memory_order_relaxed);
    for (;;) {
      const std::uint32_t free = ~owned & ((std::uint32_t{1} << kPlaces) - 1);
      if (free == 0) break;
      const unsigned place = static_cast<unsigned>(__builtin_ctz(free));
      if (g_owned_places.compare_exchange_weak(owned, owned | (std::uint32_t{1} << place),
                                               std::memory_order_acquire,
                                               std::memory_order_relaxed)) {
        claim.place = place;
        break;
      }
    }
  }
  return claim.place;
}

void EnvGate::reset_places_after_fork() noexcept {
  const unsigned mine = t_place.place;
  g_owned_places.store(mine < kPlaces ? std::uint32_t{1} << mine : 0, std::memory_order_relaxed);
}

// A thread counts itself in, then looks at the gate; the switch closes the gate, then looks
// at the counts (all sequentially consistent): either the thread sees the gate closed and
// steps back, or the switch sees it inside and waits for it.
void EnvGate::enter(unsigned place) {
  std::atomic<unsigned> &inside = places_[place].inside;
  for (;;) {
    inside.fetch_add(1, std::memory_order_seq_cst);
    if (!closed_.load(std::memory_order_seq_cst)) return;
    inside.fetch_sub(1, std::memory_order_seq_cst);
    // Closed for a switch: wait for it to end, so that the switch is not kept waiting by a
    // stream of reads.
    pthread_mutex_lock(&switch_mutex_);
    while (closed_.load(std::memory_order_relaxed)) pthread_cond_wait(&reopened_, &switch_mutex_);
    pthread_mutex_unlock(&switch_mutex_);
  }
}

void EnvGate::leave(unsigned place) noexcept {
  places_[place].inside.fetch_sub(1, std::memory_order_release);
}

void EnvGate::close() {
  pthread_mutex_lock(&switch_mutex_);
  closed_.store(true, std::memory_order_seq_cst);
  for (Place &p : places_)
    while (p.inside.load(std::memory_order_seq_cst) != 0) sched_yield();
}

void EnvGate::open() noexcept {
  closed_.store(false, std::memory_order_seq_cst);
  pthread_cond_broadcast(&reopened_);
  pthread_mutex_unlock(&switch_mutex_);
}

int Store::open(const char *dir, DirId id, bool create, StorePtr *out) {
  void *memory = std::malloc(sizeof(Store));
  if (memory == nullptr) return ENOMEM;
  StorePtr store(new (memory) Store());
  store->dir_.reset(strdup(dir));
  if (store->dir_ == nullptr) return ENOMEM;
  unsigned flags = kEnvFlags;
  // Who may change the store follows the data file's permissions; the others open it
  // read-only. On a read-only file system no one can change it, so it is read without the
  // reader table, which no one could write there either (the user may lack the permission
  // to, and the kernel then says EACCES rather than EROFS).
  const FileModes modes = file_modes_for(dir);
  off_t data_size = -1;
  if (const int e = data_file_size(dir, &data_size)) return e;
  const bool data_existed = data_size >= 0;
  bool lock_created = false;
  struct statvfs vfs;
  if (statvfs(dir, &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0) {
    store->write_error_ = EROFS;
    flags |= MDB_RDONLY | MDB_NOLOCK;
  } else {
    store->write_error_ = write_access(dir);
    if (const int e = prepare_lock_file(dir, modes, &lock_created)) return e;
  }
  // A process that may write still opens the store read-only until its first write (most
  // processes of a device only read): a writable environment allocates LMDB's lists of dirty
  // and free pages and a page buffer, some 12 KiB of private memory in every process. Only a
  // call that may make the store (sc_create_group) opens it writable at once.
  store->writable_.store(store->write_error_ == 0 && create, std::memory_order_relaxed);
  if (!store->writable_.load(std::memory_order_relaxed)) flags |= MDB_RDONLY;
  store->env_flags_ = flags & ~unsigned{MDB_RDONLY};
  if (const int rc = store->open_env(flags, modes.data)) {
    if (create) remove_failed_store(dir, lock_created);
    return to_errno(rc);
  }
  if (const int rc = store->describe_env()) return to_errno(rc);
  if (!data_existed && modes.forced) fchmod(store->data_fd_, modes.data);
  store->id_ = id;
  *out = std::move(store);
  return 0;
}

int Store::open_env(unsigned flags, mode_t data_mode) {
  MDB_env *raw = nullptr;
  int rc = mdb_env_create(&raw);
  if (rc != MDB_SUCCESS) return rc;
  env_.reset(raw);
  MDB_env *env = raw;
  if ((rc = mdb_env_set_mapsize(env, kMapSize)) != MDB_SUCCESS ||
      (rc = mdb_env_set_maxreaders(env, kMaxReaders)) != MDB_SUCCESS ||
      (rc = mdb_env_open(env, dir_.get(), flags, data_mode)) != MDB_SUCCESS) {
    env_.reset();
  }
  return rc;
}

int Store::describe_env() {
  MDB_env *env = env_.get();
  int rc;
  MDB_stat stat{};
  MDB_envinfo info{};
  if ((rc = mdb_env_stat(env, &stat)) != MDB_SUCCESS ||
      (rc = mdb_env_info(env, &info)) != MDB_SUCCESS ||
      (rc = mdb_env_get_fd(env, &data_fd_)) != MDB_SUCCESS) {
    return rc;
  }
  page_size_ = stat.ms_psize;
  // Before any page is touched: a truncated data file would fault every lookup.
  if ((rc = check_extent(info.me_last_pgno)) != MDB_SUCCESS) return rc;
  reclaim_dead_readers();

  MDB_txn *txn = nullptr;
  if ((rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn)) != MDB_SUCCESS) return rc;
  TxnPtr guard(txn);
  if ((rc = mdb_dbi_open(txn, nullptr, 0, &dbi_)) != MDB_SUCCESS ||
      (rc = mdb_txn_commit(guard.release())) != MDB_SUCCESS) {
    return rc;
  }
  return MDB_SUCCESS;
}

int Store::make_writable() {
  gate_.close();
  int rc = MDB_SUCCESS;
  if (!writable_.load(std::memory_order_relaxed)) {
    drop_kept_readers();  // they belong to the environment that is closed now
    // LMDB must not have one store open twice in a process: the second environment would
    // take the first one's locks on the reader table for its own (and, with no other process
    // on the store, reset the table). So the read-only one is closed first; no thread of
    // this process reads it now, and closing frees this process's reader slots.
    env_.reset();
    if ((rc = open_env(env_flags_, kFileMode)) == MDB_SUCCESS &&
        (rc = describe_env()) == MDB_SUCCESS) {
      writable_.store(true, std::memory_order_release);
    } else if (open_env(env_flags_ | MDB_RDONLY, kFileMode) != MDB_SUCCESS ||
               describe_env() != MDB_SUCCESS) {
      env_.reset();  // every later call fails with EIO
    }
  }
  gate_.open();
  return rc;
}

int Store::check_extent(std::uint64_t last_page) {
  // Pages whole inside the file, counted without (last_page + 1) * page_size_, which wraps
  // around for a page number that damage made huge.
  if (last_page < data_size_.load(std::memory_order_relaxed) / page_size_) return MDB_SUCCESS;
  // The file only grows while it is in use; look again only when a newer snapshot needs it.
  struct stat st;
  if (fstat(data_fd_, &st) != 0) return errno;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  data_size_.store(size, std::memory_order_relaxed);
  return last_page < size / page_size_ ? MDB_SUCCESS : MDB_CORRUPTED;
}

bool Store::reclaim_readers() {
  EnvHold hold;
  hold.hold(&gate_);
  return reclaim_dead_readers();
}

bool Store::reclaim_dead_readers() {
  int dead = 0;
  return env_ != nullptr && mdb_reader_check(env_.get(), &dead) == MDB_SUCCESS && dead > 0;
}

int Store::check_pages(std::uint64_t txnid, bool writer) {
  std::atomic<std::uint64_t> &checked = writer ? checked_for_writes_ : checked_for_reads_;
  if (checked.load(std::memory_order_acquire) == txnid) return MDB_SUCCESS;
  struct stat st;
  if (fstat(data_fd_, &st) != 0) return errno;
  const SnapshotCheck check{data_fd_, page_size_, txnid, static_cast<std::uint64_t>(st.st_size),
                            writer};
  const int e = check_snapshot(check);
  if (e == 0) checked.store(txnid, std::memory_order_release);
  return e == EIO ? MDB_CORRUPTED : e;
}

int Store::start_read_txn(unsigned place, MDB_txn **txn) {
  if (place < EnvGate::kPlaces) {
    std::atomic<MDB_txn *> &kept = gate_.kept(place);
    MDB_txn *reused = kept.exchange(nullptr, std::memory_order_acquire);
    // Renewing takes the newest snapshot in the slot it kept, without the table's lock.
    if (reused != nullptr) {
      if (mdb_txn_renew(reused) == MDB_SUCCESS) {
        *txn = reused;
        return MDB_SUCCESS;
      }
      abort_read_txn(reused, true);
    }
  }
  // Only a transaction that will be kept needs a spacer: the others are aborted at the end of
  // their read, and their threads pay no allocation and no lock for one.
  const bool kept = place < EnvGate::kPlaces;
  int rc = begin_read_txn(txn, kept);
  if (rc == MDB_READERS_FULL) {
    drop_kept_readers();
    reclaim_dead_readers();
    rc = begin_read_txn(txn, kept);
  }
  return rc;
}

int Store::begin_read_txn(MDB_txn **txn, bool spaced) {
  const int rc = mdb_txn_begin(env_.get(), nullptr, MDB_RDONLY, txn);
  if (rc != MDB_SUCCESS || !spaced) return rc;
  // LMDB keeps a read transaction's database flags in the last bytes of its heap block and
  // writes them at every renewal, and its own fields at the block's start: two transactions
  // next to each other on the heap, renewed by two threads, would share a cache line. A block
  // that nothing writes, taken right after the transaction's, keeps the next one away.
  void *block = std::malloc(kSpacerSize);
  if (block == nullptr) return MDB_SUCCESS;  // the spacer only helps
  const MutexLock lock(&spacers_mutex_);
  for (Spacer &s : spacers_)
    if (s.txn == nullptr) {
      s = {*txn, block};
      return MDB_SUCCESS;
    }
  std::free(block);
  return MDB_SUCCESS;
}

void Store::abort_read_txn(MDB_txn *txn, bool spaced) noexcept {
  mdb_txn_abort(txn);
  if (!spaced) return;
  const MutexLock lock(&spacers_mutex_);
  for (Spacer &s : spacers_)
    if (s.txn == txn) {
      std::free(s.block);
      s = {nullptr, nullptr};
      return;
    }
}

void Store::end_read_txn(unsigned place, MDB_txn *txn) noexcept {
  if (place < EnvGate::kPlaces) {
    // A reset transaction keeps its slot but no longer pins its snapshot.
    mdb_txn_reset(txn);
    MDB_txn *empty = nullptr;
    if (gate_.kept(place).compare_exchange_strong(empty, txn, std::memory_order_release,
                                                  std::memory_order_relaxed))
      return;
  }
  abort_read_txn(txn, place < EnvGate::kPlaces);
}

void Store::drop_kept_readers() noexcept {
  for (unsigned p = 0; p < EnvGate::kPlaces; ++p)
    if (MDB_txn *txn = gate_.kept(p).exchange(nullptr, std::memory_order_acquire))
      abort_read_txn(txn, true);
}

void ReadView::end() noexcept {
  if (txn_ != nullptr) store_->end_read_txn(hold_.place(), txn_);
  txn_ = nullptr;
}

int Store::begin_read(ReadView *view) {
  // A snapshot whose meta page a writer reused while it was being checked is begun anew.
  constexpr int kAttempts = 8;
  view->hold_.hold(&gate_);
  if (env_ == nullptr) return EIO;  // reopening it for a write failed
  int rc = EAGAIN;
  for (int attempt = 0; attempt < kAttempts && rc == EAGAIN; ++attempt) {
    MDB_txn *txn = nullptr;
    if ((rc = start_read_txn(view->hold_.place(), &txn)) != MDB_SUCCESS) return rc;
    view->store_ = this;
    view->txn_ = txn;
    view->dbi_ = dbi_;
    rc = check_pages(mdb_txn_id(txn), false);
    if (rc != MDB_SUCCESS) view->end();
  }
  return rc;
}

int Store::begin_write(WriteTxn *txn) {
  if (write_error_ != 0) return write_error_;
  if (!writable_.load(std::memory_order_acquire)) {
    if (const int rc = make_writable()) return rc;
  }
  txn->hold_.hold(&gate_);
  if (env_ == nullptr) return EIO;
  {
    // A snapshot that a dead reader still holds makes every write grow the file: whenever
    // the file has grown since the last look, free the slots of dead processes first.
    const MutexLock lock(&grow_mutex_);
    struct stat st;
    if (fstat(data_fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) != checked_size_) {
      checked_size_ = static_cast<std::uint64_t>(st.st_size);
      reclaim_dead_readers();
    }
  }
  MDB_txn *raw = nullptr;
  int rc = mdb_txn_begin(env_.get(), nullptr, 0, &raw);
  if (rc != MDB_SUCCESS) return rc;
  txn->txn_.reset(raw);
  txn->dbi_ = dbi_;
  txn->data_fd_ = data_fd_;
  // The write builds on the newest snapshot, which no one changes while this one writes.
  if ((rc = check_pages(mdb_txn_id(raw) - 1, true)) != MDB_SUCCESS) {
    txn->txn_.reset();
    return rc == EAGAIN ? MDB_CORRUPTED : rc;
  }
  return MDB_SUCCESS;
}

}  // namespace statuscache
