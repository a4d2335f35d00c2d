// SPDX-License-Identifier: MIT
/*
 * statuscache.h - named groups of small named parameters shared by every process of the
 * device.
 *
 * A group is created with sc_create_group(); its parameters are written with
 * sc_set_group() and read with sc_get_group(). Each call takes a NULL-terminated array of
 * pointers to scache_param descriptors. Buffers are used only during the call.
 *
 * Parameter types (the `type` field):
 *   0  any: reads only; finds a parameter of either stored type
 *   1  32-bit integer: 4 bytes; a write needs size >= 4 and stores the first 4 bytes
 *   3  string: a write stores the bytes up to the first NUL within size (all of size when
 *      there is none); a read needs room for the string and its NUL
 * Other types are neither read nor written.
 *
 * Names: group and parameter names are 1 to 255 bytes of printable ASCII (0x20-0x7e)
 * without '/' and without "..". Any other name, a NULL group, a NULL params array or an
 * entry with a NULL name fails the whole call with -1 and errno EINVAL.
 *
 * sc_get_group(group, params, flags)
 *   Returns the number of parameters read, or -1 with errno ENOENT when the group does
 *   not exist. A parameter is read when it exists, its stored type suits the requested
 *   one and its value fits in size; a read writes at most size bytes into data and leaves
 *   the buffer of a parameter it did not read untouched. A name given more than once is
 *   read into each of its buffers. flags are ignored. A read never waits for a writer.
 * sc_set_group(group, params, flags)
 *   Returns the number of parameters written, or -1 with errno ENOENT when the group does
 *   not exist. Without flag bit 2 only parameters that already exist with the type given
 *   are written (one stored with the other type is left out, EINVAL); with it missing
 *   parameters are created and one of the other type is made again with the type given.
 *   Other flag bits are ignored. A name given more than once is written from its first
 *   parameter; the others are left out (EINVAL). Everything one call writes becomes
 *   visible at once: readers see either all old or all new values.
 * sc_create_group(group, size, flags)
 *   Creates an empty group; returns 0, also when the group exists. size and flags are
 *   ignored.
 *
 * Waiting: sc_set_group and sc_create_group (when the group is missing or damaged) take
 * the store's writers' lock, which another writer holds for the few milliseconds of its
 * write. A writer waits for it at most 5 seconds, counted on CLOCK_MONOTONIC (setting the
 * wall clock neither shortens nor lengthens the wait), then fails with -1 and errno EBUSY
 * and changes nothing: behind a writer that is stopped or hung (a process stopped with
 * SIGSTOP or by a debugger in the middle of a write, say) every write fails so until that
 * writer goes on or ends. Signals do not cut the wait short. Reads never wait.
 *
 * Threads: any thread may call at any time. Each call disables cancellation for its
 * duration (pthread_setcancelstate), so a thread cancelled during a call ends at its next
 * cancellation point after it, and nothing the call took stays taken.
 *
 * Signal handlers: a call made from a signal handler that interrupted a call of the same
 * thread fails at once with -1 and errno EDEADLK and changes nothing (it would otherwise
 * wait for what its own thread holds); the interrupted call goes on as if nothing had
 * happened. A handler that interrupted no call of this library may make any of the three
 * calls, as any thread may. Besides async-signal-safe functions they call getenv(),
 * pthread_setcancelstate(), the writers' queue of the process (a pthread mutex and
 * condition variable, which no thread holds outside a call) and malloc(), which a call uses
 * only for more than 16 parameters, for a group whose file is larger than 512 bytes, or for
 * a STATUSCACHE_DIR and group name longer than 254 bytes together: a handler that may
 * interrupt malloc() keeps within those.
 *
 * When fewer parameters are read or written than given, errno tells why for the first
 * one left out: ENOENT (no such parameter), EINVAL (type that cannot be read or written,
 * NULL data, a stored parameter of another type without flag bit 2, or a name given
 * before in the same write), ERANGE (value does not fit in size). A call that fails as a
 * whole returns -1 with errno one of: ENOENT (no such group or store, or, for a write, a
 * store whose folder was removed, moved away or replaced during the write), EINVAL (a bad name
 * or argument), EACCES or EROFS (the process may not write), ENOSPC (the store or the
 * group is full), EIO (a damaged group file), EBUSY (the writers' lock stayed taken, see
 * Waiting), EDEADLK (a signal handler's call inside a call, see Signal handlers), ENOMEM,
 * EMFILE or ENFILE (no memory or descriptors), ENOTDIR or ENAMETOOLONG (STATUSCACHE_DIR
 * names no folder).
 *
 * Storage: the directory named by STATUSCACHE_DIR (default /run/statuscache; an empty
 * value means the default), looked up on every call: a relative name is taken from the
 * current directory of the moment, and a store deleted and made again is seen at the next
 * call. sc_create_group creates the directory (mode 0755) with its parents when missing. A
 * missing or empty directory is an empty status cache, and reads and writes on it create
 * nothing. Every process and thread that names the same directory shares one store; no lock
 * of the caller's own is needed, and readers never wait for writers.
 *
 * Each group is one file in the directory, named like the group (the group "." in
 * "..."). A write opens the directory once and does every step relative to it: it takes the
 * store's writers' lock, reads the group, writes the whole new group into a new file of its
 * own ("..new-" with its process id and numbers) and renames it over the old one, so a
 * reader sees all of one write or none of it and two writers of one group never lose an
 * update. After the rename it checks that STATUSCACHE_DIR still names the directory it
 * wrote: a write into a directory that was removed, moved away or replaced meanwhile (a
 * symbolic link pointed elsewhere, say) fails with ENOENT instead of being acknowledged,
 * and never lands in a new one made in its place. The lock is held only during the call: a
 * lock of the process's threads, then a lock of the directory itself (flock on the
 * descriptor the write opened), which the kernel drops when the write ends or its process
 * dies. It belongs to the directory and not to a name in it, so nothing done to the names
 * of the directory (removing, replacing or planting files) lets two writers hold it at
 * once. A child made with fork() during a write closes its copy of the descriptor at once
 * and holds nothing of the lock (a child made with vfork() or posix_spawn() execs, which
 * closes it); only a child made without the C library's fork() (a raw clone, _Fork()) while
 * another thread writes would keep the lock until it execs or ends. A process that waits
 * for the lock says so with a read lock on the file "..waiting" (made by the first that
 * waits); one about to take the lock that finds another waiting first sleeps 2 ms, in
 * which the other tries, so a waiting process has its turn after a few writes of others
 * and is not kept out by one that writes on and on. That file serves turns alone: whatever
 * stands at its name, and a process that holds a read lock on it for ever (any that may
 * read it can), cost a write at most those 2 ms. What killed writers
 * left of their new files is removed by the next writer; sc_create_group clears a directory
 * in place of a group's file so when it makes the group again, renaming it to "..left-" and
 * a number when it holds files (it is left for whoever made it: the store removes no folder
 * that others put in its folder). A read opens the group's file, reads it and
 * closes it: nothing is kept between calls, so there is no limit on the number of readers,
 * threads or processes, a killed reader costs nothing, and a child made with fork() uses
 * the store as its parent does, whatever its parent's threads were doing. No descriptor
 * outlives a call, none is inherited across exec(). Files are opened without following
 * symbolic links and used only when they are regular files; a write changes the mode or
 * the bytes of no file but its own new one.
 *
 * Users: a process reads the store when it may read the group files; it writes the store
 * when it may read and write the directory. Files are created with mode 0644 or stricter
 * under the process umask. A device shares the store among users through a group: it gives
 * the directory to that group with the setgid bit (chgrp, chmod 2755). Members replace each
 * other's files there, so in a folder with the setgid bit every group file gets the folder's
 * read bits, whatever the umask of its writer: whoever may read the folder reads the store.
 * With 2775 the group's members write as well, from the moment the folder is so. In a
 * folder with the sticky bit (3775) a member replaces only the group files it wrote last
 * (the folder's owner and root replace any): a write of another's group fails with EACCES.
 * Taking the lock needs only read access to the folder, so a process that may read it (list
 * it) may hold the lock and make writes fail with EBUSY while it does, as a stopped writer
 * does; it can make no write lose or mix anything. A device that must keep a user from
 * that gives it no read access to the folder (2750 or 2770 leave reading, and the lock, to
 * the owner and the group). A process that may not write fails writes with -1 and errno
 * EACCES (EROFS on a read-only file system) and changes nothing. A store on a read-only
 * file system or a read-only bind mount is read as any other.
 *
 * Limits, and what happens at them:
 * - A read holds the group's file in memory for the call and a few bytes per parameter it
 *   asks for, nothing per record of the group; it finds the asked parameters in one pass
 *   over the file. A write holds the old and the new file.
 * - A group file holds at most 1 MiB. A write that would make it larger fails with ENOSPC
 *   and leaves the group as it was.
 * - A full file system: a write that does not fit fails with ENOSPC and leaves the earlier
 *   values readable; a group whose creation does not fit is not made. No process ever
 *   gets a signal from a full disk.
 * - A damaged group file (not a regular file, larger than the limit, cut short, or with any
 *   changed bit that its CRC-32 finds; every change of 32 bits in a row is found) is refused
 *   unread or after one read, with EIO, by reads and writes of that group alone.
 *   sc_create_group makes such a group again, empty, so that a provisioning process that
 *   writes, creates on failure and writes again repairs it.
 *
 * Durability: a write that returned survives the death of its process at any moment (its
 * new file is in place before the call returns), but it is not flushed to the disk, so it
 * may be lost when the whole system goes down. The store is meant for a tmpfs such as
 * /run, which does not outlive a reboot anyway.
 */
#ifndef STATUSCACHE_H
#define STATUSCACHE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct scache_param {
  const char *name; /* parameter name */
  size_t size;      /* bytes of the buffer */
  void *data;       /* caller's buffer */
  int type;         /* 0 = any (reads only), 1 = 32-bit integer, 3 = NUL-terminated string */
} scache_param;

int sc_get_group(const char *group, scache_param **params, int flags);
int sc_set_group(const char *group, scache_param **params, int flags);
int sc_create_group(const char *group, int size, int flags);

#ifdef __cplusplus
}
#endif

#endif /* STATUSCACHE_H */
