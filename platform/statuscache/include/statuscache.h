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
 * wait for writers. The processes of one store must run as the same user (or root), and
 * the directory must not be removed while they use it.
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

/* Reads in progress at one moment across all processes of one store (a thread holds a
 * reader slot only during its sc_get_group() call), counting the slots of killed readers
 * not yet freed. */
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
