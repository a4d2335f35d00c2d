/*
 * bootblock.h - read-only identity values of the device (hardware identity and the like).
 *
 * bootblock_get(key) returns the value of key, or NULL when there is none (errno ENOENT)
 * or the values cannot be read. The string belongs to the library and stays valid until
 * the next bootblock_get() call of the same thread.
 *
 * The values come from the file named by BOOTBLOCK_FILE (default /etc/bootblock.conf; an
 * empty value means the default), read anew on every call. Each line is KEY=VALUE: the
 * first '=' ends the key, and the value is the rest of the line up to its line feed, byte
 * for byte (blanks and a carriage return included; it may be empty). Lines without '='
 * are ignored; when a key occurs on several lines the first counts. Only the first MiB of
 * the file is read.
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
