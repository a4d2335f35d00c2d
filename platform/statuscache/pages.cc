#include "pages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <lmdb.h>
#include <sys/mman.h>
#include <unistd.h>

namespace statuscache {
namespace {

// LMDB's data file format 1 (LMDB 0.9), as this host's LMDB writes it: page numbers,
// transaction ids, sizes and the entries of free-page lists are of LMDB's word, size_t
// (pgno_t, txnid_t and MDB_ID; LMDB built with MDB_VL32 would differ and is not used),
// 8 bytes on a 64-bit host and 4 on a 32-bit one. Everything else is 16 or 32 bits wide.
using Word = std::size_t;
constexpr std::size_t kWord = sizeof(Word);
static_assert(kWord == 4 || kWord == 8, "LMDB's word is 32 or 64 bits");
static_assert(sizeof(MDB_envinfo::me_last_pgno) == kWord && sizeof(mdb_txn_id(nullptr)) == kWord,
              "page numbers and transaction ids of LMDB's header are words");
// A page: its page number (a word), pad (2), flags (2), then lower and upper bounds of the
// free space (2 each) or, on an overflow page, the pages of the run (4).
constexpr std::size_t kFlagsAt = kWord + 2;
constexpr std::size_t kLowerAt = kWord + 4;
constexpr std::size_t kUpperAt = kWord + 6;
constexpr std::size_t kRunLengthAt = kWord + 4;
constexpr std::size_t kPageHeader = kWord + 8;
constexpr std::uint16_t kBranch = 0x01;
constexpr std::uint16_t kLeaf = 0x02;
constexpr std::uint16_t kOverflow = 0x04;
constexpr std::uint16_t kIgnoredFlags = 0x10 | 0x8000;  // dirty, keep: in memory only
// A node: the low and high 16 bits of its data size (leaf) or child page number (branch),
// flags, key size; the flags are bits 32 to 47 of a child page number when the word has them.
// LMDB stores the two halves in the host's order of 16-bit halves.
constexpr std::size_t kNodeHeader = 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr std::size_t kNodeLowAt = 2;
constexpr std::size_t kNodeHighAt = 0;
#else
constexpr std::size_t kNodeLowAt = 0;
constexpr std::size_t kNodeHighAt = 2;
#endif
constexpr std::size_t kNodeFlagsAt = 4;
constexpr std::size_t kNodeKeySizeAt = 6;
constexpr bool kNodeFlagsInPageNumber = kWord > 4;
constexpr std::uint16_t kBigData = 0x01;
// The meta page, after a page header: magic (4), version (4), map address (a pointer), map
// size (a word), two trees (free pages, then the main tree), last page (a word),
// transaction id (a word). A tree: pad (4), flags (2), depth (2), counts of branch, leaf
// and overflow pages and of entries (a word each), root page (a word).
constexpr std::size_t kMagicAt = kPageHeader;
constexpr std::size_t kVersionAt = kPageHeader + 4;
constexpr std::size_t kTreesAt = kPageHeader + 8 + sizeof(void *) + kWord;
constexpr std::size_t kTreeSize = 8 + 5 * kWord;
constexpr std::size_t kTreeDepthAt = 6;
constexpr std::size_t kTreeRootAt = 8 + 4 * kWord;
constexpr std::size_t kLastPageAt = kTreesAt + 2 * kTreeSize;
constexpr std::size_t kTxnIdAt = kLastPageAt + kWord;
constexpr std::size_t kMetaSize = kTxnIdAt + kWord;
static_assert(kWord != 8 || (kPageHeader == 16 && kTreeSize == 48 && kMetaSize == 152),
              "the layout of a 64-bit host");
static_assert(kWord != 4 || (kPageHeader == 12 && kTreeSize == 28 && kMetaSize == 92),
              "the layout of a 32-bit host");
constexpr std::uint32_t kMagic = 0xBEEFC0DE;
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kNoPage = ~Word{0};
constexpr unsigned kMaxDepth = 32;  // LMDB's cursor stack
constexpr std::uint64_t kFirstTreePage = 2;

template <typename T>
T load(const unsigned char *p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// A word of LMDB's at p, widened.
std::uint64_t load_word(const unsigned char *p) { return load<Word>(p); }

bool read_at(int fd, void *buffer, std::size_t size, std::uint64_t offset) {
  auto *p = static_cast<unsigned char *>(buffer);
  while (size > 0) {
    const ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// One page of memory for each level of a tree, for the time of one walk: mapped for it and
// unmapped after it, so that a check leaves nothing behind in the heap of a process that
// reads the store once (most processes of a device).
class LevelPages {
 public:
  LevelPages(std::size_t psize, unsigned levels) : psize_(psize), bytes_(psize * levels) {
    void *p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) pages_ = static_cast<unsigned char *>(p);
  }
  LevelPages(const LevelPages &) = delete;
  LevelPages &operator=(const LevelPages &) = delete;
  ~LevelPages() {
    if (pages_ != nullptr) munmap(pages_, bytes_);
  }
  bool ok() const { return pages_ != nullptr; }
  // The page of the level at depth (1 for leaves).
  unsigned char *at(unsigned depth) const { return pages_ + psize_ * (depth - 1); }

 private:
  std::size_t psize_;
  std::size_t bytes_;
  unsigned char *pages_ = nullptr;
};

class Walker {
 public:
  Walker(const SnapshotCheck &check, std::uint64_t last_page)
      : check_(check), last_page_(last_page) {}

  // 0 when the tree is sane, EIO for damage, ENOMEM when there was no memory to check it.
  int tree(std::uint64_t root, unsigned depth, bool free_tree) {
    if (root == kNoPage) return depth == 0 ? 0 : EIO;
    if (depth == 0 || depth > kMaxDepth) return EIO;
    LevelPages levels(static_cast<std::size_t>(check_.psize), depth);
    if (!levels.ok()) return ENOMEM;
    levels_ = &levels;
    free_tree_ = free_tree;
    const bool sane = page(root, depth);
    levels_ = nullptr;
    return sane ? 0 : error_;
  }

 private:
  bool in_snapshot(std::uint64_t pgno) const {
    return pgno >= kFirstTreePage && pgno <= last_page_;
  }

  // Reads the first size bytes of page pgno into buffer and checks its header; false when it
  // is not a sane page of that type.
  bool fetch(std::uint64_t pgno, std::uint16_t type, unsigned char *buffer, std::size_t size) {
    if (!in_snapshot(pgno) || !read_at(check_.fd, buffer, size, pgno * check_.psize)) {
      return false;
    }
    const auto flags =
        static_cast<std::uint16_t>(load<std::uint16_t>(buffer + kFlagsAt) & ~kIgnoredFlags);
    return load_word(buffer) == pgno && flags == type;
  }

  // The head of an overflow run that must hold size bytes.
  bool overflow(std::uint64_t pgno, std::uint64_t size) {
    unsigned char head[kPageHeader];
    if (!fetch(pgno, kOverflow, head, sizeof head)) return false;
    const std::uint64_t run = load<std::uint32_t>(head + kRunLengthAt);
    if (run == 0 || pgno + run - 1 > last_page_) return false;
    if (size > run * check_.psize - kPageHeader) return false;
    if (!free_tree_) return true;
    auto *data = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(size)));
    if (data == nullptr) {
      error_ = ENOMEM;
      return false;
    }
    const bool sane = read_at(check_.fd, data, static_cast<std::size_t>(size),
                              pgno * check_.psize + kPageHeader) &&
                      page_list(data, static_cast<std::size_t>(size));
    std::free(data);
    return sane;
  }

  // A record of the free-page tree: a count, then that many page numbers in the snapshot.
  bool page_list(const unsigned char *data, std::size_t size) const {
    if (size < kWord) return false;
    const std::uint64_t count = load_word(data);
    if (count > (size - kWord) / kWord) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!in_snapshot(load_word(data + kWord + kWord * i))) return false;
    }
    return true;
  }

  bool page(std::uint64_t pgno, unsigned depth) {
    if (++visited_ > last_page_) return false;  // more pages than the snapshot has
    const std::uint16_t type = depth > 1 ? kBranch : kLeaf;
    // Each level has a page of its own: this one stays while its children are walked.
    unsigned char *p = levels_->at(depth);
    const auto psize = static_cast<std::size_t>(check_.psize);
    if (!fetch(pgno, type, p, psize)) return false;
    const std::size_t lower = load<std::uint16_t>(p + kLowerAt);
    const std::size_t upper = load<std::uint16_t>(p + kUpperAt);
    if (lower < kPageHeader || lower % 2 != 0 || lower > upper || upper > psize) return false;
    const std::size_t keys = (lower - kPageHeader) / 2;
    if (type == kBranch && keys == 0) return false;
    for (std::size_t i = 0; i < keys; ++i) {
      const std::size_t at = load<std::uint16_t>(p + kPageHeader + 2 * i);
      if (at < upper || at + kNodeHeader > psize) return false;
      const unsigned char *node = p + at;
      const std::uint64_t low = load<std::uint16_t>(node + kNodeLowAt);
      const std::uint64_t high = load<std::uint16_t>(node + kNodeHighAt);
      const std::uint16_t flags = load<std::uint16_t>(node + kNodeFlagsAt);
      const std::size_t key_size = load<std::uint16_t>(node + kNodeKeySizeAt);
      const std::size_t key_end = at + kNodeHeader + key_size;
      if (key_end > psize) return false;
      if (type == kBranch) {
        const std::uint64_t child =
            low | high << 16 | (kNodeFlagsInPageNumber ? std::uint64_t{flags} << 32 : 0);
        if (!page(child, depth - 1)) return false;
        continue;
      }
      const std::uint64_t data_size = low | high << 16;
      if (flags == kBigData) {
        if (key_end + kWord > psize || !overflow(load_word(p + key_end), data_size)) {
          return false;
        }
      } else if (flags != 0 || key_end + data_size > psize) {
        return false;  // sub-trees and duplicates are never written here
      } else if (free_tree_ && !page_list(p + key_end, static_cast<std::size_t>(data_size))) {
        return false;
      }
    }
    return true;
  }

  const SnapshotCheck &check_;
  const std::uint64_t last_page_;
  const LevelPages *levels_ = nullptr;
  std::uint64_t visited_ = 0;
  bool free_tree_ = false;
  int error_ = EIO;  // what a walk that failed found
};

}  // namespace

int check_snapshot(const SnapshotCheck &check) {
  unsigned char meta[kMetaSize];
  if (check.psize < kPageHeader + kMetaSize ||
      !read_at(check.fd, meta, sizeof meta, (check.txnid & 1) * check.psize)) {
    return EIO;
  }
  if (load_word(meta + kTxnIdAt) != check.txnid) return EAGAIN;
  if (load<std::uint32_t>(meta + kMagicAt) != kMagic ||
      load<std::uint32_t>(meta + kVersionAt) != kVersion) {
    return EIO;
  }
  const std::uint64_t last_page = load_word(meta + kLastPageAt);
  // Not last_page + 1 > pages: the largest page number would wrap around.
  if (last_page < kFirstTreePage - 1 || last_page >= check.file_size / check.psize) return EIO;
  for (int t = check.free_tree ? 0 : 1; t < 2; ++t) {
    const unsigned char *tree = meta + kTreesAt + t * kTreeSize;
    Walker walker(check, last_page);
    if (const int e = walker.tree(load_word(tree + kTreeRootAt),
                                  load<std::uint16_t>(tree + kTreeDepthAt), t == 0)) {
      return e;
    }
  }
  return 0;
}

}  // namespace statuscache
