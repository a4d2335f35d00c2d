// SPDX-License-Identifier: MIT
// Paths below another root folder, resolved as the device would resolve them (internal
// archive only; the shared library reads its fixed paths and has none of this).
#pragma once

#include <cstddef>

namespace res {

// How many links one resolution follows before it fails with ELOOP, as Linux does.
inline constexpr int kMaxLinksFollowed = 40;

// Writes to out (size bytes) the host path of `path` (absolute, as the device names it) in
// the tree below `root`, with every link met on the way resolved as if root were "/": an
// absolute target is taken below root, a relative one from the link's folder, and ".."
// never leads above root. Where a component cannot be looked up (missing, not a folder,
// not searchable), the rest is appended as written, so that whoever opens the result meets
// the same failure and nothing outside the tree. False with errno ELOOP after more than
// kMaxLinksFollowed links, ENAMETOOLONG when a path does not fit, or readlink's errno.
bool resolve_below_root(const char *root, const char *path, char *out, size_t size);

// Opens `path` (as the device names it) in the tree below `root` in one step that cannot
// leave the tree, with the rule of resolve_below_root() for every link on the way, however
// the tree changes meanwhile: openat2(RESOLVE_IN_ROOT) where the kernel offers it, else
// walk_below_root(). `flags` as open() takes them (O_CLOEXEC is added). -1 with errno.
int open_below_root(const char *root, const char *path, int flags);
// The same below the folder open at `root` (O_PATH will do), for a caller that looks up
// several paths in one tree and holds it open meanwhile.
int open_below_root(int root, const char *path, int flags);

// The same lookup without the kernel's help, below the folder open at `root` (O_PATH will
// do): one component at a time, no link followed by the kernel (O_NOFOLLOW), each link's
// target read from what was opened.
int walk_below_root(int root, const char *path, int flags);

}  // namespace res
