/* A program outside the project that links the installed libresolution. It uses only the
 * functions that need no device configuration, so it runs anywhere. */
#include <resolution.h>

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

int main(void) {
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

    if (failures != 0) return 1;
    printf("consumer: ok\n");
    return 0;
}
