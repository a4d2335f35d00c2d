// The LMDB environment behind one status-cache directory, and the transactions on it.
//
// A process keeps one environment per directory (told apart by device and inode, so two
// spellings of one path share it) from its first use to its end. A read takes a reader slot
// for the time of one call only: an idle thread holds none, so the reader table limits the
// reads in progress at one moment, never the threads of the device. Taking a free slot
// locks the reader table, a lock that every process of the device shares; so that reads do
// not queue on it, the process keeps up to kPlaces ended read transactions with their slots
// (pinning no snapshot) for its next reads, one at each place that a thread owns (see
// EnvGate). A child made with fork() leaves the environments of its parent alone (closing
// them would release the parent's locks) and opens its own.
//
// Checks around the engine, for a device's storage:
// - the reader table (lock.mdb) is allocated in full when it is made, so that a full file
//   system shows as ENOSPC at open and never as a fault on a page of it later;
// - a data file shorter than its newest meta page says (truncated) is refused at open with
//   EIO; each snapshot's pages are checked once (pages.h) before a read or a write uses it,
//   so that LMDB never follows a page number past the end of the file;
// - a writer frees the reader slots of dead processes itself, whenever the data file has
//   grown and again when the map is full, so a client killed in the middle of a read
//   cannot pin an old snapshot for good;
// - a process that may not write the data file (another user) opens the environment
//   read-only; on a read-only file system it is opened without the reader table, as no
//   one can change the store there.
#pragma once

#include <lmdb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <pthread.h>
#include <sys/types.h>

namespace statuscache {

// errno value for an LMDB result (LMDB's own codes, or an errno it passed on).
int to_errno(int rc);

struct TxnAbort {
  void operator()(MDB_txn *txn) const noexcept { mdb_txn_abort(txn); }
};
using TxnPtr = std::unique_ptr<MDB_txn, TxnAbort>;

// Closes an environment, unless it was inherited across fork(): that one belongs to the
// parent process, and closing it here would release the parent's reader slots.
struct EnvClose {
  bool close = true;
  void operator()(MDB_env *env) const noexcept {
    if (close) mdb_env_close(env);
  }
};

class Store;

// Stores live in memory from malloc() (the library has no operator new).
struct StoreFree {
  void operator()(Store *store) const noexcept;
};
using StorePtr = std::unique_ptr<Store, StoreFree>;

// Lets the threads of a process use a store's environment all at once, and its one switch
// (Store::make_writable()) wait until none uses it. A thread that enters counts itself at its
// place, a cache line of its own, so that reads of many threads never write a shared line;
// the switch closes the gate and waits for every count to drop to zero. Not recursive: a
// thread inside must not enter again while a switch may be waiting.
class EnvGate {
 public:
  // Places that threads own, one thread each: statuscache.h documents the number, as every
  // process may keep this many reader slots.
  static constexpr unsigned kPlaces = 16;
  // The place of the threads beyond them, shared, where no transaction is kept.
  static constexpr unsigned kSharedPlace = kPlaces;

  EnvGate() = default;
  EnvGate(const EnvGate &) = delete;
  EnvGate &operator=(const EnvGate &) = delete;

  // The calling thread's place: one of its own while fewer than kPlaces threads of the
  // process hold one (a thread gives its place back when it ends), else kSharedPlace. A
  // place of its own means that what the thread writes at every read (its count, the
  // transaction it keeps, that transaction's fields) stays in lines no other thread writes.
  static unsigned place();
  // In a child after fork(): every place but the calling thread's is free again.
  static void reset_places_after_fork() noexcept;

  // Waits while the gate is closed, then counts the caller in at `place`.
  void enter(unsigned place);
  void leave(unsigned place) noexcept;
  // Closes the gate and waits until no thread is inside; only one thread switches at a time.
  void close();
  void open() noexcept;

  // Ended read transactions kept at each place (nullptr: none); see Store.
  std::atomic<MDB_txn *> &kept(unsigned place) noexcept { return places_[place].kept; }

 private:
  struct Place {
    std::atomic<unsigned> inside{0};
    std::atomic<MDB_txn *> kept{nullptr};
    // Padded, not aligned, to a cache line's size: two places never share a line, and the
    // store needs no over-aligned heap block.
    char padding[64 - sizeof(std::atomic<unsigned>) - sizeof(std::atomic<MDB_txn *>)];
  };
  Place places_[kPlaces + 1];  // the last one is kSharedPlace
  std::atomic<bool> closed_{false};
  pthread_mutex_t switch_mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t reopened_ = PTHREAD_COND_INITIALIZER;
};

// Holds a store's environment: it is not switched while held.
class EnvHold {
 public:
  EnvHold() = default;
  EnvHold(const EnvHold &) = delete;
  EnvHold &operator=(const EnvHold &) = delete;
  ~EnvHold() {
    if (gate_ != nullptr) gate_->leave(place_);
  }
  void hold(EnvGate *gate) {
    place_ = EnvGate::place();
    gate->enter(place_);
    gate_ = gate;
  }
  unsigned place() const noexcept { return place_; }

 private:
  EnvGate *gate_ = nullptr;
  unsigned place_ = 0;
};

struct MemoryFree {
  void operator()(void *p) const noexcept { std::free(p); }
};

// A consistent snapshot of a store for the calling thread; the snapshot is let go when it
// goes out of scope (its reader slot kept for the process's next read, or released).
class ReadView {
 public:
  ReadView() = default;
  ReadView(const ReadView &) = delete;
  ReadView &operator=(const ReadView &) = delete;
  ~ReadView() { end(); }

  // MDB_SUCCESS with value pointing into the snapshot, or MDB_NOTFOUND.
  int get(std::string_view key, MDB_val *value) const;

 private:
  friend class Store;
  void end() noexcept;

  EnvHold hold_;  // let go after the transaction (declared first: destroyed last)
  Store *store_ = nullptr;
  MDB_txn *txn_ = nullptr;
  MDB_dbi dbi_ = 0;
};

// One write transaction; everything put becomes visible with commit(), nothing without.
class WriteTxn {
 public:
  int get(std::string_view key, MDB_val *value) const;
  int put(std::string_view key, MDB_val *value, unsigned flags);
  int commit();

 private:
  friend class Store;
  EnvHold hold_;  // released after the transaction ends
  TxnPtr txn_;
  MDB_dbi dbi_ = 0;
  int data_fd_ = -1;  // the store's data file, not owned
};

struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirId &other) const { return dev == other.dev && ino == other.ino; }
};

class Store {
 public:
  // The store of directory dir for this process, or nullptr with *err set to an errno
  // value. A missing directory, or one without a store in it, is ENOENT unless create is
  // set; then the directory (and its parents) and the store are made. ENOMEM when memory
  // ran out.
  static Store *find(const char *dir, bool create, int *err);

  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  // LMDB result codes, or errno values (EACCES, EROFS: this process may not write).
  int begin_read(ReadView *view);
  int begin_write(WriteTxn *txn);

  // Frees the reader slots of dead processes; true when there were any.
  bool reclaim_readers();

 private:
  friend class Registry;
  friend class ReadView;
  friend struct StoreFree;

  Store();
  ~Store();
  static int open(const char *dir, DirId id, bool create, StorePtr *out);
  // Opens env_ on dir_ with flags (no env_ when it fails): an LMDB result.
  int open_env(unsigned flags, mode_t data_mode);
  // Reads what describes the freshly opened env_ (page size, data file, main tree) and checks
  // the data file's extent: an LMDB result.
  int describe_env();
  // Reopens env_ for writing, unless it is writable already: an LMDB result.
  int make_writable();
  // reclaim_readers() for a caller that holds the environment.
  bool reclaim_dead_readers();
  // A read transaction with a reader slot, for a caller that holds the environment at
  // `place`: a kept one renewed, or a new one.
  int start_read_txn(unsigned place, MDB_txn **txn);
  // Keeps an ended read transaction at `place` (or the next free place) for a later read, or
  // aborts it when every place keeps one.
  void end_read_txn(unsigned place, MDB_txn *txn) noexcept;
  // Aborts the kept read transactions, releasing their slots.
  void drop_kept_readers() noexcept;
  // mdb_txn_begin() of a read transaction, with a spacer block after it when `spaced` (one
  // that will be kept; see store.cc).
  int begin_read_txn(MDB_txn **txn, bool spaced);
  // mdb_txn_abort() of a read transaction, and its spacer block freed when it was `spaced`.
  void abort_read_txn(MDB_txn *txn, bool spaced) noexcept;

  static constexpr std::size_t kSpacerSize = 128;
  struct Spacer {
    MDB_txn *txn;
    void *block;
  };
  pthread_mutex_t spacers_mutex_ = PTHREAD_MUTEX_INITIALIZER;
  Spacer spacers_[2 * EnvGate::kPlaces] = {};  // those of the transactions that have one
  // MDB_SUCCESS when every page up to last_page lies inside the data file.
  int check_extent(std::uint64_t last_page);
  // MDB_SUCCESS when the pages of snapshot txnid pass the checks of pages.h (once per
  // snapshot), EAGAIN when it must be begun anew, MDB_CORRUPTED for damage.
  int check_pages(std::uint64_t txnid, bool writer);

  // Readers and writers of this process hold the environment through the gate while they
  // use env_ (and the fields that describe it); make_writable() closes it.
  EnvGate gate_;
  std::unique_ptr<MDB_env, EnvClose> env_;
  std::atomic<bool> writable_{false};
  unsigned env_flags_ = 0;  // the flags of env_ but MDB_RDONLY
  std::unique_ptr<char, MemoryFree> dir_;
  MDB_dbi dbi_ = 0;
  DirId id_{};
  std::uint64_t generation_ = 0;  // the process generation (see Registry) that opened it
  Store *next_ = nullptr;         // the next of the process's stores (see Registry)
  int write_error_ = 0;           // why this process may not write, or 0
  int data_fd_ = -1;              // LMDB's descriptor of the data file; not owned
  std::uint64_t page_size_ = 0;
  std::atomic<std::uint64_t> data_size_{0};  // the data file's size when last looked at
  pthread_mutex_t grow_mutex_ = PTHREAD_MUTEX_INITIALIZER;  // serialises writers' growth checks
  std::uint64_t checked_size_ = 0;           // data file size at the last reclaim
  // The last snapshots that passed the page checks, for reads and for writes.
  std::atomic<std::uint64_t> checked_for_reads_{~std::uint64_t{0}};
  std::atomic<std::uint64_t> checked_for_writes_{~std::uint64_t{0}};
};

}  // namespace statuscache
