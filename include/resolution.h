/* SPDX-License-Identifier: MIT */
/*
 * resolution.h - which video resolutions each camera channel of the device may offer.
 *
 * Conventions
 * -----------
 * Channels:   every per-channel query takes a 1-based channel number. A channel outside the
 *             configured range silently selects capture mode 0 (and image source 0).
 * Sets:       resolution sets are numbered 1..9 where a function takes a "set number"; the
 *             status cache stores the 0-based "active set" of each image source.
 * Ownership:  lists, entries and names handed out point into the library's state or its
 *             constant catalogue. Never free them; they stay valid until
 *             libs_resolution_free(). Newly allocated results are released by the caller:
 *               - with free():   string_split() (every piece, then the array),
 *                                get_resolutions_string(),
 *                                resolution_motion_detection_resolution();
 *               - with g_free(): libs_resolution_default_resolution_name(),
 *                                get_default_resolution_name_r().
 *             A search that finds nothing yields the list terminator (name NULL, all numbers
 *             0) or a copy of it, never NULL, unless a function says otherwise.
 *             Lists are not distinct objects per channel: a capture mode whose configuration
 *             item is empty repeats an earlier one and shares its list and default name, so
 *             two channels may be handed the same pointer.
 * Lazy start: nothing happens at load time. The first query of a process loads the
 *             configuration once (see libs_resolution_init()). A configuration that leaves no
 *             usable resolution set ends the process with exit(1) after logging the reason
 *             and "init failed!".
 * Threads:    any number of threads may query at once; initialization is guarded once and
 *             queries take no lock. libs_resolution_free() and the provisioning functions
 *             must not run while another thread of the process is inside the library.
 * Pointers:   one rule for every function. A pointer through which a function stores a
 *             result (a width, a height, a count, a number) may be NULL: that result is then
 *             not stored, the others are. A name may be NULL: it names nothing and is answered
 *             as a name that no entry or set carries. An array that a function reads (the sets
 *             and sizes of provisioning) must not be NULL while its count is above 0: such a
 *             call is refused, logged at LOG_ERR, writes nothing and gives the function's
 *             failure result.
 * Logging:    through syslog(3) on the calling process's connection; the library never opens
 *             or configures it. Running out of memory logs "memory allocation error" and
 *             aborts the process.
 */
#ifndef RESOLUTION_H
#define RESOLUTION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface; the library's soname follows the major number. */
#define RESOLUTION_VERSION_MAJOR 0
#define RESOLUTION_VERSION_MINOR 1
#define RESOLUTION_VERSION_PATCH 0
#define RESOLUTION_VERSION_STRING "0.1.0"

/* One element of a resolution list. Lists end with an all-zero terminator (name NULL). */
typedef struct resolution_entry {
    const char *name; /* name callers see; points at constant catalogue text */
    uint32_t width;   /* pixels */
    uint32_t height;  /* pixels */
    uint32_t flags;   /* type flags: at most one RES_ASPECT_* bit plus RES_FLAG_* bits */
    int32_t hidden;   /* 0 visible, -1 hidden; test for nonzero */
} resolution_entry;

/* A size in pixels, as given to libs_resolution_fill_max_resolution_cache(). */
typedef struct resolution_size {
    uint32_t width;
    uint32_t height;
} resolution_size;

/* Type flags ---------------------------------------------------------------------------- */

#define RES_ASPECT_MASK  0xfffc9cu /* union of the 18 aspect-class bits */

#define RES_ASPECT_4_3   0x4u
#define RES_ASPECT_5_4   0x8u
#define RES_ASPECT_16_9  0x10u
#define RES_ASPECT_16_10 0x400u
#define RES_ASPECT_9_16  0x20000u
#define RES_ASPECT_3_4   0x40000u
#define RES_ASPECT_8_3   0x80u
#define RES_ASPECT_3_2   0x1000u
#define RES_ASPECT_1_1   0x2000u
#define RES_ASPECT_2_1   0x4000u
#define RES_ASPECT_32_9  0x8000u
#define RES_ASPECT_11_9  0x800u
#define RES_ASPECT_9_4   0x10000u
#define RES_ASPECT_8_9   0x80000u
#define RES_ASPECT_4_1   0x100000u
#define RES_ASPECT_3_5   0x200000u
#define RES_ASPECT_5_3   0x400000u
#define RES_ASPECT_21_9  0x800000u

#define RES_FLAG_BIT0    0x1u
#define RES_FLAG_BIT1    0x2u
#define RES_FLAG_BIT8    0x100u

/* Aspect classes (pure; never start initialization) ------------------------------------- */

/* Priority 0..17 of the single aspect class in flags (other bits are masked off); -1 when
 * flags carry no class or more than one. */
int get_aspect_prio(uint32_t flags);

/* Number of aspect classes: 18. */
int get_aspect_prio_max(void);

/* Name of the single aspect class in flags ("16:9"), or NULL. Constant text: do not free. */
const char *get_aspect_name(uint32_t flags);

/* Stores the two numbers of the class bit `aspect` (0x400 gives 16 and 10). Any other value,
 * including a class bit with other flags, stores 0 and 0. The classes 9:16, 3:4, 9:4 and 8:9
 * have no numbers here and also store 0 and 0; use get_aspect_name() for them. Either
 * pointer may be NULL: that number is then not stored. */
void get_aspect_numbers(int aspect, int *numerator, int *denominator);

/* String utility ------------------------------------------------------------------------ */

/* Splits text at every separator byte. Returns a NULL-terminated array of count newly
 * allocated pieces (possibly empty strings); free every piece and the array with free().
 * NULL text returns NULL with *count 0. count may be NULL when the caller does not need
 * it. */
char **string_split(const char *text, char separator, int *count);

/* Lifecycle ----------------------------------------------------------------------------- */

/* Loads the configuration once per process; returns at once when already loaded. Concurrent
 * first callers wait for the one that loads. On a configuration without a usable set it logs
 * the reason and "init failed!" and ends the process with exit(1).
 *
 * Choices where the configuration is unusable in part:
 *  - When /etc/sysconfig/le-framework.conf cannot be loaded, the device counts one image
 *    source (after logging the load failure).
 *  - Sets may configure different numbers of capture modes; each set keeps its own lists.
 *    A capture mode that a set lacks is answered from that set's capture mode 0, as an
 *    out-of-range channel is. */
void libs_resolution_init(void);

/* Releases everything loaded; the next query loads the configuration again. Pointers handed
 * out before become invalid. Does nothing when not initialized. */
void libs_resolution_free(void);

/* 1 when the configuration is loaded, else 0. Never starts initialization. */
int libs_resolution_is_initialized(void);

/* Initializes, then 1 when the device is configured in indexing mode, else 0. */
int libs_resolution_is_indexing_mode_resolution(void);

/* Provisioning (the provisioning process; never initializes) ----------------------------- */

/* Writes each image source's active set (sets[i], 0-based, 0 used for values outside 0..8)
 * with maximum sizes 0 into the status cache. Returns 0 without writing when
 * resolution.conf is readable and configures indexing mode; otherwise 1, also when a write
 * failed (which is logged). sets holds `sources` elements; NULL with sources > 0 is refused:
 * LOG_ERR, nothing written, result 1. A process that has initialized keeps what it loaded: its
 * queries answer as before, whatever resolution.conf says now. */
int libs_resolution_fill_cache(int sources, const int *sets);

/* Writes each image source's maximum size (sizes[i]) with active set 0. Returns 1 when every
 * size is configured in maxresolution.conf and every group was written (also for sources
 * <= 0), else 0. sizes holds `sources` elements; NULL with sources > 0 is refused: LOG_ERR,
 * nothing written, result 0. */
int libs_resolution_fill_max_resolution_cache(int sources, const resolution_size *sizes);

/* Writes the resolution sets that sets.conf allows for this hardware identity; an empty
 * value (all sets) when there is no entry. A UTF-8 byte-order mark before the first line is
 * ignored. */
void libs_resolution_fill_allowed_resolution_sets_cache(void);

/* Lists and lookups --------------------------------------------------------------------- */

/* The channel's list in the set active for its image source. Never NULL. */
const resolution_entry *get_resolution_list_all(int channel);

/* Same as get_resolution_list_all(). */
const resolution_entry *get_resolution_list(int channel);

/* The list of set number `set` (1..9; 0 or less: the source's fallback set) for the channel's
 * capture mode; does not initialize and ignores the active set. Before initialization it
 * returns an empty list (only the terminator). */
const resolution_entry *get_resolution_list_r(int set, int channel);

/* Copy of the first entry named `name` (letter case ignored, hidden entries included), or of
 * the terminator. A NULL name yields the terminator without initializing. */
resolution_entry check_resolution(const char *name, int unused, int channel);

/* First entry named `name` (letter case ignored) whose flags equal `flags` exactly (any flags
 * when 0), or the list's terminator. A NULL name yields a terminator without initializing. */
const resolution_entry *check_resolution_type_flags(const char *name, uint32_t flags,
                                                    int unused, int channel);

/* Same as check_resolution_type_flags(name, flags, 1, channel). */
const resolution_entry *check_resolution_flags(const char *name, uint32_t flags, int channel);

/* 1 when the first entry named exactly `name` (letter case counts) is visible, else 0.
 * NULL name: 0 without initializing. */
int libs_resolution_is_resolution_available(int channel, const char *name);

/* 1 when the first entry named exactly `name` is at most 8192 x 8192, else 0.
 * NULL name: 0 without initializing. */
int libs_resolution_is_resolution_for_all_codecs(int channel, const char *name);

/* The channel's entry names joined with ',' in list order. Options: 0x1 leaves out hidden
 * entries, 0x4 sizes that are not multiples of 16, 0x8 sizes above 8192; other bits are
 * ignored. Newly allocated: release with free(). */
char *get_resolutions_string(int channel, uint32_t options);

/* 1 when the status cache holds the active set of the first image source, else 0. Does not
 * initialize and logs nothing. */
int libs_resolution_is_ready(void);

/* Maximum, minimum and default ----------------------------------------------------------- */

/* Size of the first entry (hidden or not) of set number `set` for the channel. Does not
 * initialize; before initialization it writes 0 x 0. Either pointer may be NULL (not
 * stored), here and in the other functions of this group that store a size. */
void get_max_resolution_r(uint32_t *width, uint32_t *height, int set, int channel);

/* Size of the first visible entry of set number `set`, or 0 x 0. Does not initialize. */
void get_max_resolution_non_hidden_r(uint32_t *width, uint32_t *height, int set, int channel);

/* Size of the first entry of the channel's list in its active set. */
void get_max_resolution(uint32_t *width, uint32_t *height, int channel);

/* Size of the first visible entry of the channel's list in its active set, or 0 x 0. */
void get_max_resolution_non_hidden(uint32_t *width, uint32_t *height, int channel);

/* Name of the first visible entry when non_hidden is 1, else of the first entry; NULL when
 * there is none. Constant text: do not free. */
const char *libs_resolution_max_resolution(int non_hidden, int channel);

/* Maximum of the set named `set_name` (compared case-sensitively). Returns 1 when that set was
 * used, 0 when the fallback set was used instead (unknown or unloaded name, or NULL). */
int get_max_resolution_name(uint32_t *width, uint32_t *height, const char *set_name,
                            int channel);

/* Maximum of set number `set`. Returns 1 when that set was used, 0 when the fallback set was
 * used instead (set not loaded, above 9, or 0 and below). */
int get_max_resolution_index(uint32_t *width, uint32_t *height, int set, int channel);

/* Copy of the last entry of the channel's list, hidden or not (terminator when empty). */
resolution_entry get_minimum_resolution(int channel);

/* Copy of the last visible entry; the first entry when all are hidden. */
resolution_entry get_minimum_resolution_non_hidden(int channel);

/* Copy of the first visible entry named as the configured default (letter case ignored).
 * When there is none it logs "Default resolution for set %d not valid!" and "Using max
 * resolution instead." and returns the first entry. */
resolution_entry get_default_resolution(int channel);

/* g_strdup() of get_default_resolution()'s name, or NULL. Release with g_free(). */
char *libs_resolution_default_resolution_name(int channel);

/* Copy of the default name configured for set number `set` and the channel's capture mode
 * in that set (its capture mode 0 for a capture mode it lacks), as written in the
 * configuration. NULL (after logging) when set number `set` is not loaded. Release with
 * g_free(). */
char *get_default_resolution_name_r(int set, int channel);

/* Aspect-based queries ------------------------------------------------------------------ */

/* Whole flags word of the channel's default entry (aspect bit and other bits). */
uint32_t get_default_aspect_ratio(int channel);

/* Last (narrowest) entry whose flags equal the default's; the first entry when none does. */
resolution_entry get_minimum_resolution_aspect(int channel);

/* First (widest) entry whose flags equal the default's; the first entry when none does. */
resolution_entry get_maximum_resolution_aspect(int channel);

/* Name of the default entry's aspect class, or NULL. Constant text: do not free. */
const char *libs_resolution_get_aspect_ratio(int channel);

/* Analytics ----------------------------------------------------------------------------- */

/* Analytics image size for a budget of `pixels`, derived from the first entry of the
 * channel's list. Always stores both sizes (0 x 0 for an empty list) and returns 1. */
int get_analytics_resolution_channel(int *width, int *height, int pixels, int channel);

/* Same as get_analytics_resolution_channel(width, height, pixels, 1). */
int get_analytics_resolution(int *width, int *height, int pixels);

/* Motion-detection size "WxH" (both 45..100) derived from channel 1's list; newly allocated,
 * release with free(). */
char *resolution_motion_detection_resolution(void);

#ifdef __cplusplus
}
#endif

#endif /* RESOLUTION_H */
