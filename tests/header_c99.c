/* SPDX-License-Identifier: MIT */
/* The public header used from plain C99; the build treats every warning as an error. */
#include <resolution.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Calls library functions that need no configuration from a C program and turns the answers into
   an exit status. A failed check prints its text and raises one counter, later checks still run,
   and main returns 1 when the counter is not zero. */
static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    int count = -1;
    int i;
    char **pieces = string_split("1920x1080,1280x720", ',', &count);
    resolution_entry entry = {0, 0, 0, 0, 0};
    resolution_size size = {1920u, 1080u};
    int numerator = -1, denominator = -1;

    expect(pieces != NULL && count == 2, "string_split gives two pieces");
    expect(pieces != NULL && strcmp(pieces[1], "1280x720") == 0, "second piece");
    expect(pieces != NULL && pieces[2] == NULL, "array ends with NULL");
    /* The caller owns the pieces as well as the array, so the pieces go first, while the array can
       still be read. */
    for (i = 0; pieces != NULL && i < count; ++i) free(pieces[i]);
    free(pieces);

    expect(get_aspect_prio(RES_ASPECT_16_9 | RES_FLAG_BIT8) == 2, "16:9 priority");
    expect(strcmp(get_aspect_name(RES_ASPECT_21_9), "21:9") == 0, "21:9 name");
    expect(get_aspect_prio_max() == 18, "18 classes");
    get_aspect_numbers((int)RES_ASPECT_16_10, &numerator, &denominator);
    expect(numerator == 16 && denominator == 10, "16:10 numbers");
    /* Holds only while nothing above it loads the configuration, so calls that initialize must
       stay out of the lines before. */
    expect(libs_resolution_is_initialized() == 0, "not initialized at start");
    expect(entry.name == NULL && size.width == 1920u, "record types usable from C");

    if (failures == 0) puts("header_c99: all checks passed");
    return failures == 0 ? 0 : 1;
}
