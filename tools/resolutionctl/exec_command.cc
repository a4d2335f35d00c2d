// SPDX-License-Identifier: MIT
// `exec --root DIR -- PROGRAM ARGS...`: runs a program with DIR's configuration files on the
// fixed paths the library reads (/usr/share/resolutions/, /etc/sysconfig/le-framework.conf),
// so that an application can be tried against data/ or a firmware tree on a development
// host. The files are bind-mounted in a private mount namespace, entered through a user
// namespace when the tool does not run as root; nothing outside the namespace changes.
//
// Where a fixed path does not exist on the host (a development machine has no
// /usr/share/resolutions), its parent is shadowed: a tmpfs takes the parent's place, holding
// bind mounts of every original entry beside the new mount point, so that the rest of the
// parent stays as it was.
//
// DIR's links are resolved below DIR, as the device would resolve them: the library's folder
// is put together in a tmpfs from DIR's entries, each link replaced by what it leads to in
// DIR (a link that loops by a link to itself, a dangling one left out).
//
// Whoever owns DIR can change it at any time, also while the mounts are made: a folder
// checked to be inside DIR can be a link to one outside it a moment later. So nothing of DIR
// is mounted by name. Each file or folder is opened once, below DIR in one step that cannot
// leave it (O_PATH), and what that descriptor holds is what is examined and bind-mounted
// (through /proc/self/fd, which a mount follows to the object itself); a folder's entries
// are read and opened from the folder's descriptor, without following their links.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "base/unique_fd.h"
#include "account/core_view.h"
#include "output.h"

namespace ctl {
namespace {

struct Overlay {
  const char *relative;  // below DIR and below /
  bool directory;
};

// What the library reads at its fixed paths.
constexpr Overlay kOverlays[] = {
    {"usr/share/resolutions", true},
    {"etc/sysconfig/le-framework.conf", false},
};

// Every failure to set up the namespace: "exec: WHAT: REASON", exit status 1.
[[noreturn]] void fail(const std::string &what, int code) {
  throw Failure("exec: " + what + ": " + std::strerror(code));
}

void write_file(const char *path, const std::string &text) {
  res::UniqueFd fd(open(path, O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0 || write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    fail(std::string("cannot write ") + path, errno);
}

// Why unshare(2) refused a user namespace, by its errno.
const char *user_namespace_refusal(int code) {
  switch (code) {
    case EINVAL:
      // qemu-user runs threads of its own beside the program it emulates.
      return "the kernel gives none to a process with more than one thread, such as one that "
             "qemu-user runs: run the build machine's own resolutionctl, or run as root";
    case ENOSPC:
      return "the machine allows no more user namespaces: see user.max_user_namespaces";
    default:
      return "the machine may not allow unprivileged user namespaces";
  }
}

// A private mount namespace; without root first a user namespace in which this uid and gid
// map to themselves, which gives the capabilities for mounting until the program is started.
void enter_private_namespace() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) fail("cannot create a private mount namespace", errno);
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      const int code = errno;
      fail("cannot create a private mount namespace through a user namespace (" +
               std::string(user_namespace_refusal(code)) + ")",
           code);
    }
    write_file("/proc/self/setgroups", "deny");
    write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n");
    write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
  }
  // Nothing mounted from here on reaches the host's namespace.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    fail("cannot make the mounts private", errno);
}

std::string parent_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name by which a mount's source is the object that `fd` holds.
std::string held(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The host path of what `fd` holds, for messages.
std::string path_of(int fd) {
  char path[PATH_MAX];
  const ssize_t n = readlink(held(fd).c_str(), path, sizeof path);
  if (n < 0 || static_cast<size_t>(n) == sizeof path) return held(fd);
  return std::string(path, static_cast<size_t>(n));
}

// Binds what `fd` holds (with the mounts below it) onto `target`; false with errno.
bool bind_held(int fd, const std::string &target) {
  return mount(held(fd).c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

// The names in the folder open at `folder` (named `name` in messages) but "." and "..".
std::vector<std::string> entries_of(int folder, const std::string &name) {
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) fail("cannot read " + name, errno);
  std::unique_ptr<DIR, int (*)(DIR *)> dir(fdopendir(listed), closedir);
  if (!dir) {
    const int code = errno;
    close(listed);
    fail("cannot read " + name, code);
  }
  std::vector<std::string> names;
  while (const dirent *e = readdir(dir.get()))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  return names;
}

// A folder or an empty file at `path`, for a bind mount onto it.
bool make_mount_point(const std::string &path, bool directory) {
  if (directory) return mkdir(path.c_str(), 0755) == 0;
  return res::UniqueFd(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)).get() >= 0;
}

// A tmpfs on a new folder in /tmp, where a shadow of a folder is put together before it is
// moved into place. /tmp is the host's: whatever happens, the staging folder is removed again
// (a failure unmounts the tmpfs first; after the move only the empty folder is left).
class Staging {
 public:
  explicit Staging(mode_t mode) {
    if (!mkdtemp(path_)) fail("cannot create a staging folder", errno);
    char options[16];
    std::snprintf(options, sizeof options, "mode=%o", mode & 07777);
    if (mount("tmpfs", path_, "tmpfs", 0, options) != 0) {
      const int code = errno;
      rmdir(path_);
      fail("cannot mount a tmpfs", code);
    }
    mounted_ = true;
  }
  Staging(const Staging &) = delete;
  Staging &operator=(const Staging &) = delete;
  ~Staging() {
    if (mounted_) umount2(path_, MNT_DETACH);
    rmdir(path_);
  }

  const char *path() const { return path_; }
  // Moves the tmpfs onto `folder`.
  void move_onto(const std::string &folder) {
    if (mount(path_, folder.c_str(), nullptr, MS_MOVE, nullptr) != 0)
      fail("cannot mount over " + folder, errno);
    mounted_ = false;
  }

 private:
  char path_[31] = "/tmp/resolutionctl-exec-XXXXXX";
  bool mounted_ = false;
};

// Puts every entry of the folder open at `folder` (found at `path` on the host) into the
// staging tmpfs: folders and files bind-mounted from the entry opened there, links (opened
// themselves, not followed) handed to place_link(name, original, link, copy).
template <typename PlaceLink>
void fill_staging(const Staging &staging, int folder, const std::string &path,
                  PlaceLink place_link) {
  for (const std::string &name : entries_of(folder, path)) {
    const std::string original = path + (path == "/" ? "" : "/") + name;
    const std::string copy = std::string(staging.path()) + "/" + name;
    const res::UniqueFd entry(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (entry.get() < 0 || fstat(entry.get(), &info) != 0) continue;  // gone meanwhile
    if (S_ISLNK(info.st_mode)) {
      place_link(name, original, entry.get(), copy);
      continue;
    }
    if (!make_mount_point(copy, S_ISDIR(info.st_mode))) fail("cannot create " + copy, errno);
    if (!bind_held(entry.get(), copy)) fail("cannot bind " + original, errno);
  }
}

// Whether a lookup below DIR failed because DIR has nothing there (a name missing, a file on
// the way, a folder closed to this user), as opposed to links that loop or a path too long.
bool nothing_there(int code) { return code == ENOENT || code == ENOTDIR || code == EACCES; }

class MountPoints {
 public:
  // Makes `path` exist (a folder or an empty file) without writing to the host's folders.
  void ensure(const std::string &path, bool directory) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) return;
    const std::string parent = parent_of(path);
    ensure(parent, true);
    if (!ours_.count(parent)) shadow(parent);
    if (!make_mount_point(path, directory)) fail("cannot create the mount point " + path, errno);
    if (directory) ours_.insert(path);
  }

 private:
  // Puts a tmpfs in the place of `folder`, holding every original entry: links copied, the
  // rest bind-mounted.
  void shadow(const std::string &folder) {
    const res::UniqueFd open_folder(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info;
    if (open_folder.get() < 0 || fstat(open_folder.get(), &info) != 0)
      fail("cannot read " + folder, errno);
    Staging staging(info.st_mode);
    fill_staging(staging, open_folder.get(), folder,
                 [](const std::string &, const std::string &original, int link,
                    const std::string &copy) { copy_link(original, link, copy); });
    staging.move_onto(folder);
    ours_.insert(folder);
  }

  static void copy_link(const std::string &original, int link, const std::string &copy) {
    char target[4096];
    const ssize_t n = readlinkat(link, "", target, sizeof target - 1);
    if (n < 0) return;  // gone meanwhile
    target[n] = '\0';
    if (symlink(target, copy.c_str()) != 0) fail("cannot copy the link " + original, errno);
  }

  std::set<std::string> ours_;  // folders in our tmpfs: writable, private
};

// Mounts DIR's folder `relative` (open at `folder`) onto /relative, with each link in it
// replaced by what it leads to below DIR (open at `tree`, found at `base` on the host).
void mount_tree_folder(int tree, const std::string &base, const std::string &relative,
                       int folder, const struct stat &info) {
  Staging staging(info.st_mode);
  fill_staging(staging, folder, path_of(folder), [&](const std::string &name,
                                                     const std::string &, int,
                                                     const std::string &copy) {
    const std::string device = "/" + relative + "/" + name;
    const res::UniqueFd target(core::open_below_root(tree, device, O_PATH));
    struct stat entry;
    if (target.get() < 0) {
      if (nothing_there(errno)) return;  // leads to nothing in DIR
      if (errno != ELOOP) fail("cannot use " + base + device, errno);
      if (symlink(name.c_str(), copy.c_str()) != 0) fail("cannot create " + copy, errno);
      return;
    }
    if (fstat(target.get(), &entry) != 0) return;
    if (!make_mount_point(copy, S_ISDIR(entry.st_mode))) fail("cannot create " + copy, errno);
    if (!bind_held(target.get(), copy)) fail("cannot bind " + path_of(target.get()), errno);
  });
  staging.move_onto("/" + relative);
}

}  // namespace

int run_exec(Invocation &inv) {
  // Everything after "--" belongs to the program, options included.
  std::vector<char *> program;
  for (size_t i = 1; i < inv.args.size(); ++i)
    if (std::strcmp(inv.args[i], "--") == 0) {
      program.assign(inv.args.begin() + static_cast<std::ptrdiff_t>(i) + 1, inv.args.end());
      inv.args.resize(i);
      break;
    }
  const std::vector<std::string> rest = inv.parse(
      nullptr, "--root DIR -- PROGRAM [ARGUMENT…]",
      "Runs PROGRAM with the configuration files of DIR on the paths the library reads.",
      "DIR/usr/share/resolutions and DIR/etc/sysconfig/le-framework.conf are bind-mounted "
      "onto\n/usr/share/resolutions and /etc/sysconfig/le-framework.conf in a private mount "
      "namespace\n(through a user namespace when not run as root); nothing outside it "
      "changes. Links in DIR\nlead below DIR, as with --root. The status cache is the one "
      "every process uses.\n"
      "\n"
      "Exit status: PROGRAM's; 127 when it cannot be started; 1 when the namespace cannot be "
      "made.");
  if (!rest.empty()) throw UsageError("the program comes after '--': '" + shown(rest[0]) + "'", inv.command);
  if (inv.root.empty()) throw UsageError("exec needs --root DIR", inv.command);
  if (program.empty()) throw UsageError("exec needs '--' and a PROGRAM", inv.command);
  inv.check_root();
  char *root = realpath(inv.root.c_str(), nullptr);
  if (!root) fail("cannot use --root " + inv.root, errno);
  const std::string base = root;
  std::free(root);

  enter_private_namespace();
  // Opened in the namespace: a mount's source must be one of its own mounts.
  const res::UniqueFd tree(open(base.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (tree.get() < 0) fail("cannot use --root " + inv.root, errno);
  MountPoints points;
  for (const Overlay &o : kOverlays) {
    const std::string target = std::string("/") + o.relative;
    const res::UniqueFd source(core::open_below_root(tree.get(), target, O_PATH));
    struct stat info;
    if (source.get() < 0) {
      if (nothing_there(errno)) continue;  // DIR does not have it: left as it is
      fail("cannot use " + base + target, errno);
    }
    if (fstat(source.get(), &info) != 0) continue;
    points.ensure(target, o.directory);
    if (o.directory && S_ISDIR(info.st_mode))
      mount_tree_folder(tree.get(), base, o.relative, source.get(), info);
    else if (!bind_held(source.get(), target))
      fail("cannot bind " + path_of(source.get()) + " onto " + target, errno);
  }
  std::fflush(nullptr);
  program.push_back(nullptr);
  execvp(program[0], program.data());
  std::fprintf(stderr, "resolutionctl: cannot run %s: %s\n", program[0], std::strerror(errno));
  return 127;
}

}  // namespace ctl
