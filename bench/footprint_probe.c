/* SPDX-License-Identifier: MIT */
/*
 * What a C process of the device pays privately for linking and initializing the library.
 * Each run is one freshly started process that prints one line of numbers; bench_footprint
 * starts it, takes the least of three runs and compares the figures with their goals.
 *
 *   footprint_probe linked                 Private_Dirty (KiB) of the process, nothing called
 *   footprint_probe ROOT provision N       provisions the status cache for N image sources
 *   footprint_probe ROOT measure           Private_Dirty before and after init + one list,
 *                                          then the bytes of every list's entries
 *   footprint_probe ROOT steps             Private_Dirty before, after one status-cache read,
 *                                          after GLib loads (and frees) the key files that
 *                                          init loads, and after init + one list: what of
 *                                          init is the status cache's, GLib's, the library's
 *   footprint_probe ROOT stack init|glib   stack bytes that init + one list (or GLib's load of
 *                                          ROOT's resolution.conf) touch on a fresh thread
 *
 * Pointing the library at ROOT. A device build reads fixed paths only, and the real
 * libresolution.so.0 exports nothing that could move them. Linking the internal static
 * archive instead would measure another program: no PLT/GOT of the library's own, no
 * relocations of a shared object, the C++ runtime linked into the executable. So this probe
 * links libresolution-footprint.so: the same objects linked with the same options and
 * dependencies as libresolution.so.0, plus footprint_set_config_root() (the internal
 * set_config_root() behind one exported function). The difference is one dynamic symbol, read-only
 * pages that are shared, not private. The "linked" mode is built a second time against the real
 * libresolution.so.0 (footprint_linked), so the linked-only figure is the real library's, and
 * bench_footprint prints both to show they agree. Built a third time linking GLib alone
 * (footprint_glib), it gives the baseline: a C process that links only GLib; footprint_glib_cxx
 * also loads the C++ runtime, to show what libstdc++.so.6 and libgcc_s.so.1 cost a C process;
 * footprint_platform links GLib and the two platform libraries, everything the library
 * needs but the library itself.
 *
 * Like the library, the stand-ins of the device's libstatuscache.so.1 and libbootblock.so.2 in
 * platform/ load nothing of the C++ runtime, so no figure here carries it.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <resolution.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <glib.h>

#if !defined(FOOTPRINT_LINKED_ONLY) && !defined(FOOTPRINT_GLIB_ONLY) && \
    !defined(FOOTPRINT_PLATFORM_ONLY)
#define FOOTPRINT_HOOK 1
void footprint_set_config_root(const char *root);
#endif
#if defined(FOOTPRINT_HOOK) || defined(FOOTPRINT_PLATFORM_ONLY)
#include <bootblock.h>
#include <statuscache.h>
#endif

/* Private_Dirty of /proc/self/smaps_rollup in KiB, read without stdio or the heap so that the
 * reading itself dirties nothing new. */
static long private_dirty_kib(void) {
    char text[2048];
    const char *key = "\nPrivate_Dirty:";
    ssize_t n = 0, got;
    int fd = open("/proc/self/smaps_rollup", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    while (n < (ssize_t)sizeof text - 1 &&
           (got = read(fd, text + n, sizeof text - 1 - (size_t)n)) > 0)
        n += got;
    close(fd);
    text[n > 0 ? n : 0] = '\0';
    const char *at = strstr(text, key);
    return at ? strtol(at + strlen(key), NULL, 10) : -1;
}

#ifdef FOOTPRINT_HOOK

static const char *g_root;

/* Bytes of every list of sets 1..9 on the largest configuration's channels: 24-byte entries
 * (on a 64-bit device) and one terminator per list. */
static long list_bytes(int channels) {
    long bytes = 0;
    for (int set = 1; set <= 9; ++set)
        for (int channel = 1; channel <= channels; ++channel) {
            const resolution_entry *entry = get_resolution_list_r(set, channel);
            while (entry->name) {
                bytes += (long)sizeof *entry;
                ++entry;
            }
            bytes += (long)sizeof *entry;
        }
    return bytes;
}

/* A thread stack painted with a pattern; what the pattern lost after the run is the peak. */
enum { kStackBytes = 512 * 1024, kPattern = 0xa5 };

static void *initialize(void *unused) {
    (void)unused;
    libs_resolution_init();
    (void)get_resolution_list(1);
    return NULL;
}

static void load_key_files(void);

static void *load_key_file(void *unused) {
    (void)unused;
    load_key_files();
    return NULL;
}

/* What initialization reads from the status cache: the allowed sets. */
static void read_status_cache(void) {
    char value[26] = "";
    scache_param allowed = {"RESOLUTIONSET", sizeof value, value, 3};
    scache_param *params[] = {&allowed, NULL};
    (void)sc_get_group("RESOLUTIONS_ALLOWED_SETS", params, 0);
}

/* The key files initialization loads, loaded by GLib and freed again. */
static void load_key_files(void) {
    const char *files[] = {"/usr/share/resolutions/resolution.conf",
                           "/etc/sysconfig/le-framework.conf"};
    for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
        char *path = g_strconcat(g_root, files[i], NULL);
        GKeyFile *file = g_key_file_new();
        (void)g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, NULL);
        g_key_file_free(file);
        g_free(path);
    }
}

static long peak_stack_bytes(void *(*body)(void *)) {
    unsigned char *stack = mmap(NULL, kStackBytes, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return -1;
    memset(stack, kPattern, kStackBytes);
    pthread_attr_t attr;
    pthread_t thread;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kStackBytes);
    if (pthread_create(&thread, &attr, body, NULL) != 0) return -1;
    pthread_join(thread, NULL);
    pthread_attr_destroy(&attr);
    long untouched = 0;
    while (untouched < kStackBytes && stack[untouched] == kPattern) ++untouched;
    return kStackBytes - untouched;
}

#endif

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "linked") == 0) {
        long linked = private_dirty_kib();
        /* Referenced, so that the library stays linked; neither call does any work. */
#if defined(FOOTPRINT_GLIB_ONLY)
        printf("%ld %u\n", linked, glib_major_version);
#elif defined(FOOTPRINT_PLATFORM_ONLY)
        int (*volatile get_group)(const char *, scache_param **, int) = sc_get_group;
        const char *(*volatile get_identity)(const char *) = bootblock_get;
        printf("%ld %u %d\n", linked, glib_major_version,
               get_group != NULL && get_identity != NULL);
#else
        printf("%ld %d\n", linked, libs_resolution_is_initialized());
#endif
        return 0;
    }
#ifdef FOOTPRINT_HOOK
    if (argc >= 3) {
        g_root = argv[1];
        footprint_set_config_root(g_root);
        if (strcmp(argv[2], "provision") == 0 && argc == 4) {
            int sources = atoi(argv[3]);
            int sets[16] = {0};
            if (sources < 1 || sources > 16) return 2;
            libs_resolution_fill_cache(sources, sets);
            libs_resolution_fill_allowed_resolution_sets_cache();
            return libs_resolution_is_ready() ? 0 : 1;
        }
        if (strcmp(argv[2], "measure") == 0 && argc == 4) {
            long before = private_dirty_kib();
            libs_resolution_init();
            (void)get_resolution_list(1);
            long after = private_dirty_kib();
            printf("%ld %ld %ld\n", before, after, list_bytes(atoi(argv[3])));
            return 0;
        }
        if (strcmp(argv[2], "steps") == 0 && argc == 3) {
            long before = private_dirty_kib();
            read_status_cache();
            long after_read = private_dirty_kib();
            load_key_files();
            long after_glib = private_dirty_kib();
            libs_resolution_init();
            (void)get_resolution_list(1);
            long after_init = private_dirty_kib();
            printf("%ld %ld %ld %ld\n", before, after_read, after_glib, after_init);
            return 0;
        }
        if (strcmp(argv[2], "stack") == 0 && argc == 4) {
            int glib = strcmp(argv[3], "glib") == 0;
            printf("%ld\n", peak_stack_bytes(glib ? load_key_file : initialize));
            return 0;
        }
    }
#endif
    fprintf(stderr, "usage: %s linked | ROOT provision N | ROOT measure CHANNELS | ROOT steps | "
                    "ROOT stack init|glib\n",
            argv[0]);
    return 2;
}
