// SPDX-License-Identifier: MIT
/*
 * bootblock.h - read-only identity values of the device (hardware identity and the like).
 *
 * bootblock_get(key) returns the value of key, or NULL when there is none (errno ENOENT)
 * or the values cannot be read. The string belongs to the library and stays valid until
 * the next bootblock_get() call of the same thread.
 *
 * The values come from the file named by BOOTBLOCK_FILE (default /etc/bootblock.conf; an
 * empty value means the default), read anew on every call. Each line is KEY=VALUE: the
 * first '=' ends the key, and the value is the rest of the line up to its line ending, byte
 * for byte (blanks included; it may be empty). A line ends with a line feed, a carriage
 * return and line feed, or the end of the file; a carriage return that ends a line (before
 * its line feed, or as the file's last byte) is not part of the value, any other carriage
 * return is. Lines without '=' are ignored; when a key occurs on several lines
 * the first counts. A UTF-8 byte-order mark at the start of the file is skipped (an editor
 * may write one); anywhere else it is a byte like any other. Only the first MiB of the file
 * is read.
 *
 * Only a regular file is read, and opening it never blocks: a FIFO, a device or a
 * directory at that path is treated as a missing file (NULL, errno ENOENT).
 */
#ifndef BOOTBLOCK_H
#define BOOTBLOCK_H

#ifdef __cplusplus
extern "C" {
#endif

const char *bootblock_get(const char *key);

#ifdef __cplusplus
}
#endif

#endif /* BOOTBLOCK_H */
