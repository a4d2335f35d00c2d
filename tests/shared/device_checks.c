/* SPDX-License-Identifier: MIT */
/* The shared library as a device process gets it, driven end to end: the checks below run
 * in a C program that links no C++ runtime of its own (shared_c_process) and in a C++ program
 * with its own (shared_cxx_process). The library is the one linked for the footprint
 * benchmark, libresolution.so.0's objects with one function more that points its fixed paths
 * into a private folder (bench/footprint_hook.cc). */
#define _GNU_SOURCE
#include "device_checks.h"

#include <ftw.h>
#include <glib.h>
#include <pthread.h>
#include <resolution.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

void footprint_set_config_root(const char *root);

static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static int write_file(const char *root, const char *path, const char *text) {
    char full[4096];
    snprintf(full, sizeof full, "%s%s", root, path);
    char *slash = strrchr(full, '/');
    *slash = '\0';
    if (g_mkdir_with_parents(full, 0755) != 0) return 0;
    *slash = '/';
    return g_file_set_contents(full, text, -1, NULL);
}

static int remove_entry(const char *path, const struct stat *st, int flag, struct FTW *ftw) {
    (void)st, (void)flag, (void)ftw;
    return remove(path);
}

/* Two image sources with two capture modes; source 0 shows set 1, source 1 set 2. */
static const char kResolutionConf[] =
    "[ResolutionSet]\nIndexingMode=Set\nNumberOfResolutionSets=2\n"
    "MultiCaptureModesSupported=true\n\n"
    "[ResolutionSet1]\nName=Wide\nDefault=1920x1080;1280x960\n"
    "Resolutions=1280x720,3840x2160,1920x1080;2592x1944,1280x960\n"
    "HiddenResolutions=2560x1440;640x480\n\n"
    "[ResolutionSet2]\nName=Narrow\nDefault=1280x720;640x480\n"
    "Resolutions=1280x720,640x360;1280x960,640x480\nHiddenResolutions=;\n";

enum { kThreads = 8 };
static pthread_barrier_t g_start;
static uint32_t g_width[kThreads], g_height[kThreads];

/* Every thread makes its first query at the same moment: one of them initializes, the
 * others wait for it. */
static void *first_query(void *arg) {
    const int t = (int)(intptr_t)arg;
    pthread_barrier_wait(&g_start);
    get_max_resolution(&g_width[t], &g_height[t], 1 + t % 2);
    return NULL;
}

static void check_answers(void) {
    uint32_t width = 0, height = 0;
    get_max_resolution(&width, &height, 1);
    expect(width == 3840 && height == 2160, "channel 1: set 1, capture mode 0, widest first");
    get_max_resolution(&width, &height, 2);
    expect(width == 1280 && height == 960, "channel 2: set 2 (source 1), capture mode 1");
    get_max_resolution(&width, &height, 3);
    expect(width == 3840 && height == 2160, "a channel beyond the sources: source 0, mode 0");

    const resolution_entry e = check_resolution("1920X1080", 0, 1);
    expect(e.name != NULL && strcmp(e.name, "1920x1080") == 0 && e.hidden == 0,
           "lookup ignoring case");
    expect(libs_resolution_is_resolution_available(1, "2560x1440") == 0, "hidden entry");

    char *all = get_resolutions_string(1, 0);
    expect(all != NULL && strcmp(all, "3840x2160,4K,2560x1440,1920x1080,1280x720") == 0,
           "every name of channel 1, aliases and hidden ones included, in catalogue order");
    free(all);
    char *shown = get_resolutions_string(1, 0x1);
    expect(shown != NULL && strcmp(shown, "3840x2160,1920x1080,1280x720") == 0,
           "the names shown on channel 1");
    free(shown);

    char *name = libs_resolution_default_resolution_name(2);
    expect(name != NULL && strcmp(name, "640x480") == 0, "default of channel 2");
    g_free(name);
}

int device_checks(void) {
    char root[] = "/tmp/resolution-shared-XXXXXX";
    if (mkdtemp(root) == NULL) {
        expect(0, "private folder");
        return failures;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/statuscache", root);
    setenv("STATUSCACHE_DIR", path, 1);
    snprintf(path, sizeof path, "%s/bootblock.conf", root);
    setenv("BOOTBLOCK_FILE", path, 1);
    expect(write_file(root, "/usr/share/resolutions/resolution.conf", kResolutionConf) &&
               write_file(root, "/etc/sysconfig/le-framework.conf",
                          "[Imaging]\nNumberOfImageSources=2\n") &&
               write_file(root, "/usr/share/resolutions/sets.conf", "TESTCAM=1,2\n") &&
               write_file(root, "/bootblock.conf", "HWID=TESTCAM\n"),
           "device files written");
    footprint_set_config_root(root);

    const int sets[2] = {0, 1};
    libs_resolution_fill_allowed_resolution_sets_cache();
    expect(libs_resolution_fill_cache(2, sets) == 1, "status cache provisioned");
    expect(libs_resolution_is_ready() == 1, "ready");
    expect(libs_resolution_is_initialized() == 0, "nothing loaded before the first query");

    pthread_t threads[kThreads];
    pthread_barrier_init(&g_start, NULL, kThreads);
    for (int t = 0; t < kThreads; ++t)
        pthread_create(&threads[t], NULL, first_query, (void *)(intptr_t)t);
    for (int t = 0; t < kThreads; ++t) pthread_join(threads[t], NULL);
    pthread_barrier_destroy(&g_start);
    for (int t = 0; t < kThreads; ++t) {
        const int wide = t % 2 == 0;
        expect(g_width[t] == (wide ? 3840u : 1280u) && g_height[t] == (wide ? 2160u : 960u),
               "every first query answered from the one initialization");
    }
    expect(libs_resolution_is_initialized() == 1, "initialized");
    check_answers();

    libs_resolution_free();
    expect(libs_resolution_is_initialized() == 0, "free returns to not initialized");
    check_answers(); /* the first query loads everything again */
    libs_resolution_free();

    nftw(root, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return failures;
}
