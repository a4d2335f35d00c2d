/* SPDX-License-Identifier: MIT */
/* A program outside the project that links the installed libresolution.
 *
 * Without arguments it uses only the functions that need no device configuration, so it runs
 * anywhere. With the argument "example-device" it runs where the example device of data/ is
 * the device's configuration, and also asks for default names, which it releases with
 * g_free() as the header says: glib.h and GLib's library come with the library's own flags. */
#include <resolution.h>

#include <glib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "consumer: %s\n", what);
        failures++;
    }
}

int main(int argc, char **argv) {
    int count = -1;
    char **pieces = string_split("1920x1080,,640x360", ',', &count);
    expect(pieces != NULL && count == 3, "string_split gives three pieces");
    if (pieces != NULL) {
        expect(pieces[3] == NULL, "the piece array ends with NULL");
        expect(count == 3 && strcmp(pieces[0], "1920x1080") == 0 && pieces[1][0] == '\0' &&
                   strcmp(pieces[2], "640x360") == 0,
               "string_split keeps the pieces and the empty one");
        for (int i = 0; pieces[i] != NULL; i++) free(pieces[i]);
        free(pieces);
    }

    const char *name = get_aspect_name(RES_ASPECT_16_9);
    expect(name != NULL && strcmp(name, "16:9") == 0, "16:9 is named");
    expect(get_aspect_name(RES_ASPECT_16_9 | RES_ASPECT_4_3) == NULL,
           "two aspect bits have no name");
    expect(get_aspect_prio_max() == 18, "18 aspect classes");

    int numerator = -1, denominator = -1;
    get_aspect_numbers((int)RES_ASPECT_16_10, &numerator, &denominator);
    expect(numerator == 16 && denominator == 10, "16:10 has the numbers 16 and 10");

    expect(libs_resolution_is_initialized() == 0, "nothing is loaded before the first query");

    if (argc > 1 && strcmp(argv[1], "example-device") == 0) {
        /* No active set is provisioned, so every channel uses the fallback set 1. */
        char *channel_default = libs_resolution_default_resolution_name(1);
        expect(channel_default != NULL && strcmp(channel_default, "1920x1080") == 0,
               "channel 1 defaults to 1920x1080");
        g_free(channel_default);
        char *set_default = get_default_resolution_name_r(2, 2);
        expect(set_default != NULL && strcmp(set_default, "1920x720") == 0,
               "set 2 defaults to 1920x720 for channel 2");
        g_free(set_default);
        libs_resolution_free();
    }

    if (failures != 0) return 1;
    printf("consumer: ok\n");
    return 0;
}
