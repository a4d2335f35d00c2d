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
 *   the buffer of a parameter it did not read untouched. flags are ignored.
 * sc_set_group(group, params, flags)
 *   Returns the number of parameters written, or -1 with errno ENOENT when the group does
 *   not exist. Without flag bit 2 only parameters that already exist are written; with it
 *   missing parameters are created. Other flag bits are ignored. Everything one call
 *   writes becomes visible at once: readers see either all old or all new values.
 * sc_create_group(group, size, flags)
 *   Creates an empty group; returns 0, also when the group exists. size and flags are
 *   ignored.
 *
 * When fewer parameters are read or written than given, errno tells why for the first
 * one left out: ENOENT (no such parameter), EINVAL (type that cannot be read or written,
 * or NULL data), ERANGE (value does not fit in size). A call that fails as a whole
 * returns -1 with errno set, e.g. ENOSPC when the store is full, EIO on a damaged store.
 *
 * Storage: the directory named by STATUSCACHE_DIR (default /run/statuscache; an empty
 * value means the default), read on every call. sc_create_group creates it (mode 0755)
 * with its parents when missing; its files are created with mode 0644 or stricter under
 * the process umask. A missing or empty directory is an empty status cache, and reads
 * and writes on it create nothing. Every process and thread that names the same
 * directory shares one store; no lock of the caller's own is needed, and readers never
 * wait for writers. The directory must not be removed while processes use it.
 *
 * Users: the store is two files, the data (data.mdb) and the reader table (lock.mdb). A
 * process writes the store when it may write the data file; any other process opens it
 * read-only, and its writes fail with -1 and errno EACCES (EROFS on a read-only file
 * system) and change nothing. A reader needs read access to the data and write access to
 * the reader table, where it registers the snapshot it reads. So by default only the
 * owner's processes (and root) use a store. A device shares it among users through a
 * group: it gives the directory to that group with the setgid bit (chgrp, chmod 2755).
 * The files made there then belong to the group, the reader table group-writable
 * (0664) and the data file 0644, whatever the umask: the group's members read, only the
 * owner writes. When the directory is group-writable too (2775), or the data file is
 * made group-writable later, the group's members write as well. Users outside the group
 * can use the store only if the device grants them write access to the reader table. A
 * user who may write the reader table but not the data can read; it cannot change any
 * value, but it could delay or stall writers and readers (by taking every slot, holding
 * the writers' lock, or posing as a reader of an old snapshot, which keeps the data file
 * from reusing its pages until the map is full).
 * A store on a read-only file system, which no writer can change, is read without the
 * reader table, by every user who may read the data file. A read-only view (a read-only
 * bind mount) of a store that is written elsewhere is not supported: its readers would
 * not be seen by the writers.
 *
 * Limits, and what happens at them:
 * - SC_MAX_READERS reader slots across the processes of one store. A thread holds a slot
 *   only during its sc_get_group() call, so idle threads hold none; besides, each process
 *   keeps up to 16 slots of its ended reads for its next ones (they pin no old data), so that
 *   a read rarely takes the reader table's lock, which every process shares, and the reads
 *   of many threads do not queue on it. The slot of a reader that died inside a call, and
 *   those a killed process kept, are freed by the next writer (or reader) that needs one.
 *   Beyond the limit a read fails with EAGAIN.
 * - 64 MiB of map for the data file. The data file holds the values and the pages of the
 *   snapshots that readers still read; a writer frees the slots of dead readers whenever
 *   the file has grown and again when the map is full, so a reader that was killed pins
 *   pages only until the next write that grows the file, and the file does not grow with
 *   the number of writes. A write that does not fit in the map fails with ENOSPC.
 * - A full file system: the reader table is allocated in full when it is made, so a store
 *   that cannot be made fails sc_create_group() with ENOSPC (leaving no half-made files),
 *   and a write that the file system cannot take fails with ENOSPC; no process ever gets
 *   a signal from a full disk, and every write acknowledged before stays readable.
 * - A damaged data file: one shorter than its newest snapshot says is refused with EIO
 *   when it is opened. Before a snapshot is first used its pages are checked (page numbers
 *   inside the file, page headers and node bounds sane) and a snapshot that fails is
 *   answered with EIO. Not detected: changed bytes inside a value or a key that still fit
 *   where they are (a read then returns the changed value, or does not find the key), and
 *   damage done after a process checked the snapshot while it keeps the store open (a
 *   data file cut short under a running process can still fault it).
 *
 * Durability: a write that returned survives the death of its process at any moment,
 * but writes are not flushed to the disk, so they may be lost when the whole system goes
 * down. The store is meant for a tmpfs such as /run, which does not outlive a reboot
 * anyway.
 *
 * A child process made with fork() may use the status cache: it opens the store afresh.
 */
#ifndef STATUSCACHE_H
#define STATUSCACHE_H

#include <stddef.h>

/* Reader slots across all processes of one store: the reads in progress at one moment (a
 * thread holds a slot only during its sc_get_group() call), up to 16 slots that each process
 * keeps between its reads, and the slots of killed readers not yet freed. Beyond it,
 * sc_get_group() fails with EAGAIN. */
#define SC_MAX_READERS 2048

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
