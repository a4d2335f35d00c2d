#include "store.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>

namespace statuscache {
namespace {

// The map is address space, not memory: 64 MiB holds far more than any device writes.
constexpr std::size_t kMapSize = std::size_t{64} << 20;
// Reader slots are per thread and environment; a device runs a few dozen processes with
// a few threads each. Slots of dead processes are reclaimed, those of exited threads freed.
constexpr unsigned kMaxReaders = 2048;
// MDB_NOTLS: read transactions belong to our per-thread handles, not to LMDB's own TLS.
// MDB_NOSYNC: commits are not flushed to the disk. A killed process loses nothing that
// was committed (the data is in the page cache); only a system crash could, and the store
// lives on a tmpfs that does not survive one anyway.
constexpr unsigned kEnvFlags = MDB_NOTLS | MDB_NOSYNC;
constexpr mode_t kFileMode = 0644;
constexpr mode_t kDirMode = 0755;

// Counts the processes along a chain of fork()s: a handle opened under another value
// belongs to an ancestor process and must be neither used nor closed here.
std::atomic<std::uint64_t> g_generation{1};

std::uint64_t current_generation() { return g_generation.load(std::memory_order_relaxed); }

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

  // Keeps a read transaction that must not be ended here reachable, without using it.
  void keep(MDB_txn *txn) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      kept_.push_back(txn);
    } catch (const std::bad_alloc &) {
      // Losing track of it costs a few bytes and nothing else.
    }
  }

 private:
  // The registry is consistent in the child: no other thread holds its lock at fork().
  static void prepare_fork() { get().mutex_.lock(); }
  static void parent_after_fork() { get().mutex_.unlock(); }
  static void child_after_fork() {
    g_generation.fetch_add(1, std::memory_order_relaxed);
    Registry &registry = get();
    for (const auto &store : registry.stores_) store->env_.get_deleter().close = false;
    registry.mutex_.unlock();
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Store>> stores_;  // those of ancestors stay, never closed
  std::vector<const MDB_txn *> kept_;  // inherited or orphaned; never used, never freed
};

namespace {

// A thread's read transaction on one store: aborted when the thread ends, which frees its
// reader slot, unless it was inherited from the parent process.
struct ReaderClose {
  std::uint64_t generation;
  void operator()(MDB_txn *txn) const noexcept {
    if (generation == current_generation()) {
      mdb_txn_abort(txn);
    } else {
      Registry::get().keep(txn);
    }
  }
};
using ReaderPtr = std::unique_ptr<MDB_txn, ReaderClose>;

struct ThreadReader {
  const Store *store;
  ReaderPtr txn;
};

struct ThreadCache {
  std::string dir;  // STATUSCACHE_DIR of the last call and its store
  Store *store = nullptr;
  std::uint64_t generation = 0;
  std::vector<ThreadReader> readers;
};

thread_local ThreadCache t_cache;

// mkdir -p with mode 0755 for each directory made, whatever the umask.
int make_directories(const char *dir) {
  std::string path(dir);
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (path[i - 1] == '/') continue;
    const char saved = path[i];
    path[i] = '\0';
    if (mkdir(path.c_str(), kDirMode) == 0) {
      chmod(path.c_str(), kDirMode);
    } else if (errno != EEXIST) {
      return errno;
    }
    path[i] = saved;
  }
  return 0;
}

bool has_data_file(const char *dir) {
  // stat, never open(): closing any descriptor of a store file would drop the process's
  // locks on it.
  const std::string path = std::string(dir) + "/data.mdb";
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

Store *Registry::find(const char *dir, bool create, int *err) {
  std::lock_guard<std::mutex> lock(mutex_);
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
  for (const auto &store : stores_) {
    if (store->generation_ == generation && store->id_ == id) return store.get();
  }
  if (!create && !has_data_file(dir)) {
    *err = ENOENT;
    return nullptr;
  }
  stores_.reserve(stores_.size() + 1);
  std::unique_ptr<Store> store;
  if (const int e = Store::open(dir, id, &store)) {
    *err = e;
    return nullptr;
  }
  store->generation_ = generation;
  stores_.push_back(std::move(store));
  return stores_.back().get();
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

ReadView::~ReadView() {
  if (txn_ != nullptr) mdb_txn_reset(txn_);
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
  return mdb_txn_commit(txn_.release());
}

Store *Store::find(const char *dir, bool create, int *err) {
  ThreadCache &cache = t_cache;
  const std::uint64_t generation = current_generation();
  if (cache.store != nullptr && cache.generation == generation && cache.dir == dir) {
    return cache.store;
  }
  Store *store = Registry::get().find(dir, create, err);
  if (store != nullptr) {
    cache.store = nullptr;
    cache.dir = dir;
    cache.store = store;
    cache.generation = generation;
  }
  return store;
}

int Store::open(const char *dir, DirId id, std::unique_ptr<Store> *out) {
  MDB_env *raw = nullptr;
  int rc = mdb_env_create(&raw);
  if (rc != MDB_SUCCESS) return to_errno(rc);
  std::unique_ptr<Store> store(new Store());
  store->env_.reset(raw);
  MDB_env *env = raw;
  if ((rc = mdb_env_set_mapsize(env, kMapSize)) != MDB_SUCCESS ||
      (rc = mdb_env_set_maxreaders(env, kMaxReaders)) != MDB_SUCCESS ||
      (rc = mdb_env_open(env, dir, kEnvFlags, kFileMode)) != MDB_SUCCESS) {
    return to_errno(rc);
  }
  int dead = 0;
  mdb_reader_check(env, &dead);

  MDB_txn *txn = nullptr;
  if ((rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn)) != MDB_SUCCESS) return to_errno(rc);
  TxnPtr guard(txn);
  if ((rc = mdb_dbi_open(txn, nullptr, 0, &store->dbi_)) != MDB_SUCCESS ||
      (rc = mdb_txn_commit(guard.release())) != MDB_SUCCESS) {
    return to_errno(rc);
  }
  store->id_ = id;
  *out = std::move(store);
  return 0;
}

int Store::begin_read(ReadView *view) {
  ThreadCache &cache = t_cache;
  ThreadReader *reader = nullptr;
  for (auto &r : cache.readers) {
    if (r.store == this) {
      reader = &r;
      break;
    }
  }
  if (reader != nullptr && reader->txn) {
    const int rc = mdb_txn_renew(reader->txn.get());
    if (rc == MDB_SUCCESS) {
      view->txn_ = reader->txn.get();
      view->dbi_ = dbi_;
      return MDB_SUCCESS;
    }
    if (rc == MDB_BAD_RSLOT) {
      // The slot is no longer this handle's: ending it would clear someone else's.
      Registry::get().keep(reader->txn.release());
    } else {
      reader->txn.reset();
    }
  }

  MDB_txn *txn = nullptr;
  int rc = mdb_txn_begin(env_.get(), nullptr, MDB_RDONLY, &txn);
  if (rc == MDB_READERS_FULL) {
    int dead = 0;
    mdb_reader_check(env_.get(), &dead);
    rc = mdb_txn_begin(env_.get(), nullptr, MDB_RDONLY, &txn);
  }
  if (rc != MDB_SUCCESS) return rc;
  ReaderPtr owned(txn, ReaderClose{generation_});
  if (reader == nullptr) {
    cache.readers.push_back(ThreadReader{this, std::move(owned)});
    reader = &cache.readers.back();
  } else {
    reader->txn = std::move(owned);
  }
  view->txn_ = reader->txn.get();
  view->dbi_ = dbi_;
  return MDB_SUCCESS;
}

int Store::begin_write(WriteTxn *txn) {
  MDB_txn *raw = nullptr;
  const int rc = mdb_txn_begin(env_.get(), nullptr, 0, &raw);
  if (rc != MDB_SUCCESS) return rc;
  txn->txn_.reset(raw);
  txn->dbi_ = dbi_;
  return MDB_SUCCESS;
}

}  // namespace statuscache
