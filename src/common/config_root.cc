// SPDX-License-Identifier: MIT
// Configuration paths below another root folder, for the programs that link the internal
// archive (tests, resolutionctl --root, fuzz targets, the footprint probes). The shared
// library a device loads has common/paths.cc instead: fixed paths, no storage for others.
//
// A firmware tree holds links meant for the device ("resolution.conf ->
// /usr/share/resolutions/resolution.conf.real"). Followed on the host, they would read the
// host's files, so every path is resolved below the root when the root is set.
//
// Whoever owns the tree can change it at any time, also between two looks at a name: a
// file checked to be inside the tree can be a link to a file outside it when it is opened.
// So a file is never opened by the name resolved earlier: open_config() looks it up again
// below the root in the same step that opens it, openat2(RESOLVE_IN_ROOT) where the kernel
// has it and otherwise a walk that opens one component at a time without following links.
// What it opens is inside the tree, whatever the tree's owner does meanwhile.
#include "common/config_root.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/unique_fd.h"
#include "common/alloc.h"
#include "common/paths.h"

namespace res {
namespace {

constexpr size_t kMaxPath = PATH_MAX;  // bytes of a path with its NUL, as open() takes it
char g_storage[4][kMaxPath];
Paths g_paths = kDevicePaths;
char g_root[kMaxPath];    // the root set, without trailing slashes ("/" stays)
size_t g_root_floor = 0;  // bytes of g_root that the rooted paths begin with ("/" has none)
bool g_rooted = false;

// Paths whose lookup fails as the resolution below the root did, so that every reader
// reports that failure and reads nothing. Each /proc/self/root is two links for the
// kernel: 21 of them are more than it follows.
#define RES_TWO_LINKS "/proc/self/root"
#define RES_SIX_LINKS RES_TWO_LINKS RES_TWO_LINKS RES_TWO_LINKS
constexpr char kLoopingPath[] = RES_SIX_LINKS RES_SIX_LINKS RES_SIX_LINKS RES_SIX_LINKS
    RES_SIX_LINKS RES_SIX_LINKS RES_SIX_LINKS "/loop";
#undef RES_SIX_LINKS
#undef RES_TWO_LINKS
constexpr char kOverlongPath[] =
    "/a-name-longer-than-a-folder-entry-can-be-----------------------------------------------"
    "----------------------------------------------------------------------------------------"
    "----------------------------------------------------------------------------------------";
static_assert(sizeof kOverlongPath - 2 > NAME_MAX, "open() must refuse the name");

bool append(char *out, size_t size, size_t *length, const char *text, size_t text_length) {
  if (*length + text_length >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out + *length, text, text_length);
  *length += text_length;
  out[*length] = '\0';
  return true;
}

// Cuts the last component off out, never below the root's `floor` bytes.
void cut_last(char *out, size_t floor, size_t *length) {
  while (*length > floor && out[*length - 1] != '/') --*length;
  if (*length > floor) --*length;
  out[*length] = '\0';
}

const char *rooted(char *buffer, const char *root, const char *path) {
  if (resolve_below_root(root, path, buffer, kMaxPath)) return buffer;
  return errno == ELOOP ? kLoopingPath : kOverlongPath;
}

bool fail(int error_number) {
  errno = error_number;
  return false;
}

int failed_open(int error_number) {
  errno = error_number;
  return -1;
}

// openat2() below the root; -1 with errno ENOSYS where the kernel, or a seccomp filter in
// front of it, does not offer it (older kernels, some container runtimes).
int open_in_root_by_kernel(int root, const char *path, int flags) {
#ifdef SYS_openat2
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<__u64>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename in the tree during the lookup; the walk copes with any number of them.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const long fd = syscall(SYS_openat2, root, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EAGAIN && errno != EINTR) break;
  }
  if (errno == EPERM || errno == E2BIG || errno == EINVAL || errno == EAGAIN) errno = ENOSYS;
  return -1;
#else
  (void)root, (void)path, (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

// The folder at `below` (a path below the root with no links in it, "" for the root itself),
// opened one component at a time with no link followed; `copy` (kMaxPath bytes) is scratch.
int open_folder_below(int root, const char *below, char *copy) {
  UniqueFd folder(fcntl(root, F_DUPFD_CLOEXEC, 0));
  std::strcpy(copy, below);
  char *save = nullptr;
  for (char *name = strtok_r(copy, "/", &save); name && folder.get() >= 0;
       name = strtok_r(nullptr, "/", &save))
    folder.reset(openat(folder.get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder.release();
}

// One lookup below the root by hand: each component is opened without following a link, and
// a link's target is read from what was opened and walked in its place, with the rule of
// resolve_below_root(). ".." leaves the folder walked so far by its path below the root.
// Its paths take three times PATH_MAX: it lives on the heap (walk_below_root()), since the
// first query of a thread with the smallest stack may come here.
class RootWalk {
 public:
  explicit RootWalk(int root) : root_(root), folder_(fcntl(root, F_DUPFD_CLOEXEC, 0)) {}
  int open(const char *path, int flags);

 private:
  bool up();
  bool down(int folder, const char *name);
  bool follow(int at, const char *name, const char *rest);

  const int root_;
  UniqueFd folder_;            // the folder reached so far
  char below_[kMaxPath] = "";  // its path below the root
  size_t below_length_ = 0;
  char pending_[kMaxPath] = "";  // what is left to walk
  char scratch_[kMaxPath] = "";  // a link's target with the rest, or a copy of below_
  int links_ = 0;
};

int RootWalk::open(const char *path, int flags) {
  if (folder_.get() < 0) return -1;
  if (std::strlen(path) >= sizeof pending_) return failed_open(ENAMETOOLONG);
  if (path[0] == '\0') return failed_open(ENOENT);  // as open("") fails
  std::strcpy(pending_, path);
  const char *at = pending_;
  char name[NAME_MAX + 1];
  for (;;) {
    while (*at == '/') ++at;
    const size_t length = std::strcspn(at, "/");
    if (length == 0) return openat(folder_.get(), ".", flags | O_CLOEXEC);  // a folder
    if (length > NAME_MAX) return failed_open(ENAMETOOLONG);
    std::memcpy(name, at, length);
    name[length] = '\0';
    at += length;
    if (std::strcmp(name, ".") == 0) continue;
    if (std::strcmp(name, "..") == 0) {
      if (!up()) return -1;
      continue;
    }
    if (*at == '\0') {
      // The file itself: O_NOFOLLOW fails with ELOOP on a link, which is then walked.
      const int fd = openat(folder_.get(), name, flags | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0 || errno != ELOOP) return fd;
      if (!follow(folder_.get(), name, at)) return -1;
    } else {
      UniqueFd found(openat(folder_.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st;
      if (found.get() < 0 || fstat(found.get(), &st) != 0) return -1;
      if (S_ISDIR(st.st_mode)) {
        if (!down(found.release(), name)) return -1;
        continue;
      }
      if (!S_ISLNK(st.st_mode)) return failed_open(ENOTDIR);
      if (!follow(found.get(), "", at)) return -1;
    }
    at = pending_;
  }
}

bool RootWalk::up() {
  cut_last(below_, 0, &below_length_);
  folder_.reset(open_folder_below(root_, below_, scratch_));
  return folder_.get() >= 0;
}

bool RootWalk::down(int folder, const char *name) {
  folder_.reset(folder);
  return append(below_, sizeof below_, &below_length_, "/", 1) &&
         append(below_, sizeof below_, &below_length_, name, std::strlen(name));
}

// Puts the target of the link `name` in `at` (or of `at` itself for "") in front of the rest.
bool RootWalk::follow(int at, const char *name, const char *rest) {
  if (++links_ > kMaxLinksFollowed) return fail(ELOOP);
  char *const next = scratch_;
  ssize_t n = readlinkat(at, name, next, kMaxPath);
  if (n < 0 && errno == EINVAL) {
    // No longer a link: the tree changed since it was opened. The name is looked up again
    // (counted as a link, so that a tree that keeps changing cannot keep the walk going).
    n = static_cast<ssize_t>(std::strlen(name));
    std::memcpy(next, name, static_cast<size_t>(n));
  }
  if (n < 0) return false;
  const size_t next_length = static_cast<size_t>(n);
  const size_t rest_length = std::strlen(rest);
  if (next_length + rest_length >= kMaxPath) return fail(ENAMETOOLONG);
  std::memcpy(next + next_length, rest, rest_length + 1);
  std::memcpy(pending_, next, next_length + rest_length + 1);
  if (pending_[0] == '/') {  // an absolute target starts from the root
    folder_.reset(fcntl(root_, F_DUPFD_CLOEXEC, 0));
    below_length_ = 0;
    below_[0] = '\0';
  }
  return folder_.get() >= 0;
}

}  // namespace

int walk_below_root(int root, const char *path, int flags) {
  return make_owned<RootWalk>(root)->open(path, flags);
}

int open_below_root(const char *root, const char *path, int flags) {
  UniqueFd top(open(root, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (top.get() < 0) return -1;
  return open_below_root(top.get(), path, flags);
}

int open_below_root(int root, const char *path, int flags) {
  const int fd = open_in_root_by_kernel(root, path, flags);
  if (fd >= 0 || errno != ENOSYS) return fd;
  return walk_below_root(root, path, flags);
}

bool resolve_below_root(const char *root, const char *path, char *out, size_t size) {
  size_t floor = std::strlen(root);
  while (floor > 0 && root[floor - 1] == '/') --floor;  // "/" itself becomes ""
  size_t length = 0;
  if (!append(out, size, &length, root, floor)) return false;

  // What is left to walk: the path, with each link's target put in front of its rest.
  char pending[kMaxPath];
  if (std::strlen(path) >= sizeof pending) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::strcpy(pending, path);
  const char *at = pending;
  int links = 0;
  for (;;) {
    while (*at == '/') ++at;
    if (*at == '\0') break;
    const char *end = std::strchr(at, '/');
    if (end == nullptr) end = at + std::strlen(at);
    const size_t name_length = static_cast<size_t>(end - at);
    const char *name = at;
    at = end;
    if (name_length == 1 && name[0] == '.') continue;
    if (name_length == 2 && name[0] == '.' && name[1] == '.') {
      cut_last(out, floor, &length);
      continue;
    }
    if (!append(out, size, &length, "/", 1) || !append(out, size, &length, name, name_length))
      return false;
    struct stat st;
    if (lstat(out, &st) != 0) return append(out, size, &length, at, std::strlen(at));
    if (!S_ISLNK(st.st_mode)) {
      // Nothing is below a file, not even "..": its reader fails on the rest as written.
      if (!S_ISDIR(st.st_mode) && *at != '\0')
        return append(out, size, &length, at, std::strlen(at));
      continue;
    }

    if (++links > kMaxLinksFollowed) {
      errno = ELOOP;
      return false;
    }
    char next[kMaxPath];
    const ssize_t n = readlink(out, next, sizeof next);
    if (n < 0) return false;
    // The target, then the rest of the path ("" or from its '/').
    const size_t next_length = static_cast<size_t>(n);
    const size_t rest_length = std::strlen(at);
    if (next_length + rest_length >= sizeof next) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(next + next_length, at, rest_length + 1);
    std::memcpy(pending, next, next_length + rest_length + 1);
    at = pending;
    cut_last(out, floor, &length);  // a relative target starts from the link's folder
    if (pending[0] == '/') {
      length = floor;  // an absolute one from the root
      out[length] = '\0';
    }
  }
  if (length == 0) return append(out, size, &length, "/", 1);
  return true;
}

const Paths &paths() { return g_paths; }

int open_config(const char *path, int flags) {
  // A rooted path is looked up again below the root as it is opened; any other (the fixed
  // paths, or one made to fail as its resolution did) is opened as it stands.
  if (!g_rooted || std::strncmp(path, g_root, g_root_floor) != 0 || path[g_root_floor] != '/')
    return open(path, flags | O_CLOEXEC);
  return open_below_root(g_root, path + g_root_floor, flags);
}

bool set_config_root(const char *root) {
  g_rooted = false;
  if (root == nullptr || root[0] == '\0') {
    g_paths = kDevicePaths;
    return true;
  }
  // A path cut to fit would name another file (one that the root's owner may have put
  // there). A root whose longest path does not fit with its NUL leaves no file to read
  // instead: every path becomes "", which open() refuses, so even a caller that goes on
  // after the failure reads neither that file nor the device's own.
  const char *const device[] = {kDevicePaths.resolution_conf, kDevicePaths.le_framework_conf,
                                kDevicePaths.maxresolution_conf, kDevicePaths.sets_conf};
  const size_t root_length = std::strlen(root);
  for (const char *path : device) {
    if (root_length + std::strlen(path) >= kMaxPath) {
      g_paths = {"", "", "", ""};
      errno = ENAMETOOLONG;
      return false;
    }
  }
  // A file whose links loop, or lead to a path too long, gets a path that fails the same
  // way; the others are read as usual.
  g_paths.resolution_conf = rooted(g_storage[0], root, device[0]);
  g_paths.le_framework_conf = rooted(g_storage[1], root, device[1]);
  g_paths.maxresolution_conf = rooted(g_storage[2], root, device[2]);
  g_paths.sets_conf = rooted(g_storage[3], root, device[3]);
  std::strcpy(g_root, root);
  g_root_floor = root_length;
  while (g_root_floor > 0 && g_root[g_root_floor - 1] == '/') --g_root_floor;
  g_root[g_root_floor > 0 ? g_root_floor : 1] = '\0';
  g_rooted = true;
  return true;
}

}  // namespace res
