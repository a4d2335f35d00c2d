// The LMDB environment behind one status-cache directory, and the transactions on it.
//
// A process keeps one environment per directory (told apart by device and inode, so two
// spellings of one path share it) from its first use to its end. Each thread keeps one
// read transaction per environment, renewed for every read and reset afterwards, so a
// read takes no lock and makes no system call. A child made with fork() leaves the
// environments and read transactions of its parent alone (closing them would release the
// parent's reader slots) and opens its own.
#pragma once

#include <lmdb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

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

// A consistent snapshot of a store for the calling thread, ended when it goes out of scope.
class ReadView {
 public:
  ReadView() = default;
  ReadView(const ReadView &) = delete;
  ReadView &operator=(const ReadView &) = delete;
  ~ReadView();

  // MDB_SUCCESS with value pointing into the snapshot, or MDB_NOTFOUND.
  int get(std::string_view key, MDB_val *value) const;

 private:
  friend class Store;
  MDB_txn *txn_ = nullptr;  // the thread's reusable read transaction; not owned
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
  TxnPtr txn_;
  MDB_dbi dbi_ = 0;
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
  // set; then the directory (and its parents) and the store are made.
  static Store *find(const char *dir, bool create, int *err);

  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  // LMDB result codes.
  int begin_read(ReadView *view);
  int begin_write(WriteTxn *txn);

 private:
  friend class Registry;

  Store() = default;
  static int open(const char *dir, DirId id, std::unique_ptr<Store> *out);

  std::unique_ptr<MDB_env, EnvClose> env_;
  MDB_dbi dbi_ = 0;
  DirId id_{};
  std::uint64_t generation_ = 0;  // the process generation (see Registry) that opened it
};

}  // namespace statuscache
