// Cheap sanity checks of the pages of one snapshot of a data file, before LMDB walks them.
//
// LMDB reads its pages straight from the map and trusts what it finds there: a page number
// beyond the file faults the process (SIGBUS), a node size beyond its page reads past it. A
// snapshot is therefore checked once, by reading its pages with pread() (which never
// faults) into one page for each level of the tree, before a lookup or a write uses it:
// - the meta page of the snapshot: magic, format version, its transaction id, the last page
//   inside the data file, each tree's root and depth in range;
// - every branch and leaf page reachable from the root: the page number in its header is its
//   own, its type is the one its depth calls for, the bounds of its node table lie inside
//   the page, every node with its key and data lies inside the page, and every child page,
//   overflow page and page run is inside the snapshot;
// - the head of each overflow run: its own page number, its type and a length that holds
//   the value;
// - for the tree of free pages (walked by writers only), every page number it lists.
// What these checks cannot see: bytes of a key or a value that changed but still fit where
// they are (reads then answer the changed value, or not find a key whose bytes changed), keys
// out of order, a page shared by two places of the tree, and damage that happens after the
// check while a process has the store open.
#pragma once

#include <cstdint>

namespace statuscache {

struct SnapshotCheck {
  int fd;                  // the data file
  std::uint64_t psize;     // its page size
  std::uint64_t txnid;     // the snapshot
  std::uint64_t file_size; // the data file's size
  bool free_tree;          // walk the tree of free pages too (writers use it)
};

// 0 when the snapshot looks sane; EAGAIN when its meta page has been reused by a newer
// snapshot meanwhile (begin again); EIO for damage; ENOMEM when memory for the check ran out.
int check_snapshot(const SnapshotCheck &check);

}  // namespace statuscache
