// The built-in resolution catalogue and the aspect-class table.
//
// Both tables are constant data. Their order carries meaning:
// catalogue order is the order of every resolution list (widest first, so the first entry
// of a list is its maximum, and indexing mode takes the first row that fits a sensor), and
// a class's position in aspect_table is its priority.
//
// Catalogue columns: selection name (what configuration names, compared ignoring case),
// list name (what list entries and callers see), alias (optional second, hidden entry),
// width, height, flags. The trailing comment gives the row number and what the flags hold:
// the aspect class and the RES_FLAG_BIT0/1/8 bits. The aspect class is the row's nominal
// class, not a ratio computed from its size (720x576 is 5:4, 704x576 has none).
#include "catalogue/catalogue.h"

#include <cstddef>
#include <cstring>

#include "catalogue/entry_names.h"
#include "resolution.h"

namespace res {

namespace {

// The rows as the compiler reads them. The library reads them through catalogue_row() from
// kCompact below, which holds the same rows without pointers.
constexpr resolution_def kRows[kCatalogueRows + 1] = {
    {"10240x2560",           "10240x2560", nullptr,      10240, 2560, 0x100000},  //   0 4:1
    {"8192x1792",            "8192x1792",  nullptr,      8192,  1792, 0x0},       //   1
    {"8192x1728",            "8192x1728",  nullptr,      8192,  1728, 0x0},       //   2
    {"8192x2048",            "8192x2048",  nullptr,      8192,  2048, 0x100000},  //   3 4:1
    {"7680x4320",            "7680x4320",  "8K",         7680,  4320, 0x10},      //   4 16:9
    {"7680x3240",            "7680x3240",  nullptr,      7680,  3240, 0x800000},  //   5 21:9
    {"7552x3776",            "7552x3776",  nullptr,      7552,  3776, 0x4000},    //   6 2:1
    {"7424x5568",            "7424x5568",  nullptr,      7424,  5568, 0x4},       //   7 4:3
    {"7424x4176",            "7424x4176",  nullptr,      7424,  4176, 0x10},      //   8 16:9
    {"6144x4608",            "6144x4608",  nullptr,      6144,  4608, 0x4},       //   9 4:3
    {"6144x3456",            "6144x3456",  "6K",         6144,  3456, 0x10},      //  10 16:9
    {"5760x2400",            "5760x2400",  nullptr,      5760,  2400, 0x800000},  //  11 21:9
    {"5472x3648",            "5472x3648",  nullptr,      5472,  3648, 0x1000},    //  12 3:2
    {"5184x1944",            "5184x1944",  nullptr,      5184,  1944, 0x80},      //  13 8:3
    {"5120x3840",            "5120x3840",  nullptr,      5120,  3840, 0x4},       //  14 4:3
    {"5120x2880",            "5120x2880",  "5K",         5120,  2880, 0x10},      //  15 16:9
    {"5120x2560",            "5120x2560",  nullptr,      5120,  2560, 0x4000},    //  16 2:1
    {"5120x2160",            "5120x2160",  nullptr,      5120,  2160, 0x800000},  //  17 21:9
    {"5120x1440",            "5120x1440",  nullptr,      5120,  1440, 0x8000},    //  18 32:9
    {"4320x1920",            "4320x1920",  nullptr,      4320,  1920, 0x10000},   //  19 9:4
    {"4096x3072",            "4096x3072",  nullptr,      4096,  3072, 0x4},       //  20 4:3
    {"4096x1024",            "4096x1024",  nullptr,      4096,  1024, 0x100000},  //  21 4:1
    {"4096x896",             "4096x896",   nullptr,      4096,  896,  0x0},       //  22
    {"4096x864",             "4096x864",   nullptr,      4096,  864,  0x0},       //  23
    {"4080x2720",            "4080x2720",  nullptr,      4080,  2720, 0x1000},    //  24 3:2
    {"4056x3040",            "4056x3040",  nullptr,      4056,  3040, 0x0},       //  25
    {"3840x2880",            "3840x2880",  nullptr,      3840,  2880, 0x4},       //  26 4:3
    {"3840x2160",            "3840x2160",  "4K",         3840,  2160, 0x10},      //  27 16:9
    {"3840x1920",            "3840x1920",  nullptr,      3840,  1920, 0x4000},    //  28 2:1
    {"3840x1600",            "3840x1600",  nullptr,      3840,  1600, 0x800000},  //  29 21:9
    {"3840x1440",            "3840x1440",  nullptr,      3840,  1440, 0x80},      //  30 8:3
    {"3840x1080",            "3840x1080",  nullptr,      3840,  1080, 0x8000},    //  31 32:9
    {"3712x2784",            "3712x2784",  nullptr,      3712,  2784, 0x4},       //  32 4:3
    {"3712x1856",            "3712x1856",  nullptr,      3712,  1856, 0x4000},    //  33 2:1
    {"3648x2052",            "3648x2052",  nullptr,      3648,  2052, 0x10},      //  34 16:9
    {"3584x2688",            "3584x2688",  nullptr,      3584,  2688, 0x4},       //  35 4:3
    {"3584x2016",            "3584x2016",  nullptr,      3584,  2016, 0x10},      //  36 16:9
    {"3584x1344",            "3584x1344",  nullptr,      3584,  1344, 0x80},      //  37 8:3
    {"3584x1008",            "3584x1008",  nullptr,      3584,  1008, 0x8000},    //  38 32:9
    {"3536x3536",            "3536x3536",  nullptr,      3536,  3536, 0x2000},    //  39 1:1
    {"3440x1440",            "3440x1440",  nullptr,      3440,  1440, 0x800000},  //  40 21:9
    {"3414x720",             "3414x720",   nullptr,      3414,  720,  0x0},       //  41
    {"3264x2176",            "3264x2176",  nullptr,      3264,  2176, 0x1000},    //  42 3:2
    {"3200x1600",            "3200x1600",  nullptr,      3200,  1600, 0x4000},    //  43 2:1
    {"3200x1200",            "3200x1200",  nullptr,      3200,  1200, 0x80},      //  44 8:3
    {"3072x2304",            "3072x2304",  nullptr,      3072,  2304, 0x4},       //  45 4:3
    {"3072x2048",            "3072x2048",  nullptr,      3072,  2048, 0x1000},    //  46 3:2
    {"3072x1728",            "3072x1728",  "3K",         3072,  1728, 0x10},      //  47 16:9
    {"3072x1536",            "3072x1536",  nullptr,      3072,  1536, 0x4000},    //  48 2:1
    {"3072x1152",            "3072x1152",  nullptr,      3072,  1152, 0x80},      //  49 8:3
    {"3072x864",             "3072x864",   nullptr,      3072,  864,  0x8000},    //  50 32:9
    {"3072x768",             "3072x768",   nullptr,      3072,  768,  0x0},       //  51
    {"2992x2992",            "2992x2992",  nullptr,      2992,  2992, 0x2000},    //  52 1:1
    {"2976x2976",            "2976x2976",  nullptr,      2976,  2976, 0x2000},    //  53 1:1
    {"2880x2880",            "2880x2880",  nullptr,      2880,  2880, 0x2000},    //  54 1:1
    {"2880x2160",            "2880x2160",  nullptr,      2880,  2160, 0x4},       //  55 4:3
    {"2880x1920",            "2880x1920",  nullptr,      2880,  1920, 0x1000},    //  56 3:2
    {"2880x1620",            "2880x1620",  nullptr,      2880,  1620, 0x10},      //  57 16:9
    {"2880x720",             "2880x720",   nullptr,      2880,  720,  0x100000},  //  58 4:1
    {"2816x1584",            "2816x1584",  nullptr,      2816,  1584, 0x10},      //  59 16:9
    {"2720x1536",            "2720x1536",  nullptr,      2720,  1536, 0x10},      //  60 16:9
    {"2688x1520",            "2688x1520",  nullptr,      2688,  1520, 0x10},      //  61 16:9
    {"2688x1512",            "2688x1512",  nullptr,      2688,  1512, 0x10},      //  62 16:9
    {"2592x1944",            "2592x1944",  nullptr,      2592,  1944, 0x4},       //  63 4:3
    {"2592x1458",            "2592x1458",  nullptr,      2592,  1458, 0x10},      //  64 16:9
    {"2560x2560",            "2560x2560",  nullptr,      2560,  2560, 0x2000},    //  65 1:1
    {"2560x1920",            "2560x1920",  nullptr,      2560,  1920, 0x4},       //  66 4:3
    {"2560x1600",            "2560x1600",  "WQXGA",      2560,  1600, 0x400},     //  67 16:10
    {"2560x1440",            "2560x1440",  nullptr,      2560,  1440, 0x10},      //  68 16:9
    {"2560x1280",            "2560x1280",  nullptr,      2560,  1280, 0x4000},    //  69 2:1
    {"2560x1080",            "2560x1080",  nullptr,      2560,  1080, 0x800000},  //  70 21:9
    {"2560x960",             "2560x960",   nullptr,      2560,  960,  0x80},      //  71 8:3
    {"2560x720",             "2560x720",   nullptr,      2560,  720,  0x8000},    //  72 32:9
    {"2464x2464",            "2464x2464",  nullptr,      2464,  2464, 0x2000},    //  73 1:1
    {"2432x1824",            "2432x1824",  nullptr,      2432,  1824, 0x4},       //  74 4:3
    {"2400x1200",            "2400x1200",  nullptr,      2400,  1200, 0x4000},    //  75 2:1
    {"2368x1184",            "2368x1184",  nullptr,      2368,  1184, 0x4000},    //  76 2:1
    {"2304x2304",            "2304x2304",  nullptr,      2304,  2304, 0x2000},    //  77 1:1
    {"2304x1728",            "2304x1728",  nullptr,      2304,  1728, 0x4},       //  78 4:3
    {"2304x1296",            "2304x1296",  nullptr,      2304,  1296, 0x10},      //  79 16:9
    {"2304x864",             "2304x864",   nullptr,      2304,  864,  0x80},      //  80 8:3
    {"2304x648",             "2304x648",   nullptr,      2304,  648,  0x8000},    //  81 32:9
    {"2160x2160",            "2160x2160",  nullptr,      2160,  2160, 0x2000},    //  82 1:1
    {"2048x2048",            "2048x2048",  nullptr,      2048,  2048, 0x2000},    //  83 1:1
    {"2048x1536",            "2048x1536",  "QXGA",       2048,  1536, 0x4},       //  84 4:3
    {"2048x1152",            "2048x1152",  nullptr,      2048,  1152, 0x10},      //  85 16:9
    {"2048x576",             "2048x576",   nullptr,      2048,  576,  0x8000},    //  86 32:9
    {"2048x512",             "2048x512",   nullptr,      2048,  512,  0x100000},  //  87 4:1
    {"2048x448",             "2048x448",   nullptr,      2048,  448,  0x0},       //  88
    {"2048x432",             "2048x432",   nullptr,      2048,  432,  0x0},       //  89
    {"2016x2016",            "2016x2016",  nullptr,      2016,  2016, 0x2000},    //  90 1:1
    {"2016x1512",            "2016x1512",  nullptr,      2016,  1512, 0x4},       //  91 4:3
    {"2016x896",             "2016x896",   nullptr,      2016,  896,  0x10000},   //  92 9:4
    {"1920x2160",            "1920x2160",  nullptr,      1920,  2160, 0x80000},   //  93 8:9
    {"1920x1920",            "1920x1920",  nullptr,      1920,  1920, 0x2000},    //  94 1:1
    {"1920x1440",            "1920x1440",  nullptr,      1920,  1440, 0x4},       //  95 4:3
    {"1920x1280",            "1920x1280",  nullptr,      1920,  1280, 0x1000},    //  96 3:2
    {"1920x1200",            "1920x1200",  "WUXGA",      1920,  1200, 0x400},     //  97 16:10
    {"1920x1080",            "1920x1080",  nullptr,      1920,  1080, 0x10},      //  98 16:9
    {"1920x960",             "1920x960",   nullptr,      1920,  960,  0x4000},    //  99 2:1
    {"1920x720",             "1920x720",   nullptr,      1920,  720,  0x80},      // 100 8:3
    {"1792x672",             "1792x672",   nullptr,      1792,  672,  0x80},      // 101 8:3
    {"1728x1728",            "1728x1728",  nullptr,      1728,  1728, 0x2000},    // 102 1:1
    {"1728x1296",            "1728x1296",  nullptr,      1728,  1296, 0x4},       // 103 4:3
    {"1728x864",             "1728x864",   nullptr,      1728,  864,  0x4000},    // 104 2:1
    {"1728x648",             "1728x648",   nullptr,      1728,  648,  0x80},      // 105 8:3
    {"1632x1088",            "1632x1088",  nullptr,      1632,  1088, 0x1000},    // 106 3:2
    {"1600x1200",            "1600x1200",  "UXGA",       1600,  1200, 0x4},       // 107 4:3
    {"1600x900",             "1600x900",   nullptr,      1600,  900,  0x10},      // 108 16:9
    {"1600x600",             "1600x600",   nullptr,      1600,  600,  0x80},      // 109 8:3
    {"1536x1536",            "1536x1536",  nullptr,      1536,  1536, 0x2000},    // 110 1:1
    {"1536x2048",            "1536x2048",  nullptr,      1536,  2048, 0x40000},   // 111 3:4
    {"16cif_sq_pal",         "1536x1152",  "16CIF",      1536,  1152, 0x102},     // 112 BIT1 BIT8
    {"1536x576",             "1536x576",   nullptr,      1536,  576,  0x80},      // 113 8:3
    {"1504x320",             "1504x320",   nullptr,      1504,  320,  0x0},       // 114
    {"1440x1440",            "1440x1440",  nullptr,      1440,  1440, 0x2000},    // 115 1:1
    {"1920x1080_ANAMORPHIC", "1920x1080",  nullptr,      1440,  1080, 0x110},     // 116 16:9 BIT8
    {"1440x1080",            "1440x1080",  nullptr,      1440,  1080, 0x4},       // 117 4:3
    {"1440x960",             "1440x960",   nullptr,      1440,  960,  0x1000},    // 118 3:2
    {"1440x900",             "1440x900",   nullptr,      1440,  900,  0x400},     // 119 16:10
    {"1440x720",             "1440x720",   nullptr,      1440,  720,  0x4000},    // 120 2:1
    {"1408x1152",            "1408x1152",  "16CIF",      1408,  1152, 0x1},       // 121 BIT0
    {"1408x960",             "1408x960",   nullptr,      1408,  960,  0x1},       // 122 BIT0
    {"1400x1050",            "1400x1050",  nullptr,      1400,  1050, 0x4},       // 123 4:3
    {"1280x1280",            "1280x1280",  nullptr,      1280,  1280, 0x2000},    // 124 1:1
    {"1280x1024",            "1280x1024",  nullptr,      1280,  1024, 0x8},       // 125 5:4
    {"1280x960",             "1280x960",   nullptr,      1280,  960,  0x4},       // 126 4:3
    {"16cif_sq_ntsc",        "1280x960",   "16CIF",      1280,  960,  0x102},     // 127 BIT1 BIT8
    {"1280x800",             "1280x800",   "WXGA",       1280,  800,  0x400},     // 128 16:10
    {"1280x720",             "1280x720",   nullptr,      1280,  720,  0x10},      // 129 16:9
    {"1280x640",             "1280x640",   nullptr,      1280,  640,  0x4000},    // 130 2:1
    {"1280x480",             "1280x480",   nullptr,      1280,  480,  0x80},      // 131 8:3
    {"1280x360",             "1280x360",   nullptr,      1280,  360,  0x8000},    // 132 32:9
    {"1280x320",             "1280x320",   nullptr,      1280,  320,  0x100000},  // 133 4:1
    {"1216x256",             "1216x256",   nullptr,      1216,  256,  0x0},       // 134
    {"1200x1200",            "1200x1200",  nullptr,      1200,  1200, 0x2000},    // 135 1:1
    {"1184x1184",            "1184x1184",  nullptr,      1184,  1184, 0x2000},    // 136 1:1
    {"1152x768",             "1152x768",   nullptr,      1152,  768,  0x1000},    // 137 3:2
    {"1080x1920",            "1080x1920",  nullptr,      1080,  1920, 0x20000},   // 138 9:16
    {"1024x1024",            "1024x1024",  nullptr,      1024,  1024, 0x2000},    // 139 1:1
    {"1024x768",             "1024x768",   "XGA",        1024,  768,  0x4},       // 140 4:3
    {"1024x640",             "1024x640",   nullptr,      1024,  640,  0x400},     // 141 16:10
    {"1024x576",             "1024x576",   nullptr,      1024,  576,  0x10},      // 142 16:9
    {"1024x384",             "1024x384",   nullptr,      1024,  384,  0x80},      // 143 8:3
    {"1024x288",             "1024x288",   nullptr,      1024,  288,  0x8000},    // 144 32:9
    {"1024x256",             "1024x256",   nullptr,      1024,  256,  0x100000},  // 145 4:1
    {"1024x128",             "1024x128",   nullptr,      1024,  128,  0x0},       // 146
    {"960x1280",             "960x1280",   nullptr,      960,   1280, 0x40000},   // 147 3:4
    {"960x1080",             "960x1080",   nullptr,      960,   1080, 0x80000},   // 148 8:9
    {"960x720",              "960x720",    nullptr,      960,   720,  0x4},       // 149 4:3
    {"960x640",              "960x640",    nullptr,      960,   640,  0x1000},    // 150 3:2
    {"960x540",              "960x540",    nullptr,      960,   540,  0x10},      // 151 16:9
    {"960x360",              "960x360",    nullptr,      960,   360,  0x80},      // 152 8:3
    {"864x384",              "864x384",    nullptr,      864,   384,  0x10000},   // 153 9:4
    {"854x480",              "854x480",    "FWVGA",      854,   480,  0x10},      // 154 16:9
    {"800x800",              "800x800",    nullptr,      800,   800,  0x2000},    // 155 1:1
    {"800x600",              "800x600",    "SVGA",       800,   600,  0x4},       // 156 4:3
    {"800x500",              "800x500",    nullptr,      800,   500,  0x400},     // 157 16:10
    {"800x480",              "800x480",    nullptr,      800,   480,  0x400000},  // 158 5:3
    {"800x450",              "800x450",    nullptr,      800,   450,  0x10},      // 159 16:9
    {"800x448",              "800x448",    nullptr,      800,   448,  0x10},      // 160 16:9
    {"768x576",              "768x576",    nullptr,      768,   576,  0x4},       // 161 4:3
    {"768x162",              "768x162",    nullptr,      768,   162,  0x0},       // 162
    {"d1_sq_pal",            "720x576",    "D1",         768,   576,  0x102},     // 163 BIT1 BIT8
    {"4cif_sq_pal",          "704x576",    "4CIF",       768,   576,  0x102},     // 164 BIT1 BIT8
    {"768x288",              "768x288",    nullptr,      768,   288,  0x80},      // 165 8:3
    {"2cif_sq_pal",          "704x288",    "2CIF",       768,   288,  0x102},     // 166 BIT1 BIT8
    {"d1_ext_sq_pal",        "736x576",    "ExtendedD1", 768,   576,  0x102},     // 167 BIT1 BIT8
    {"d1_ext_ntsc",          "752x480",    "ExtendedD1", 752,   480,  0x2},       // 168 BIT1
    {"d1_ext_pal",           "736x576",    "ExtendedD1", 736,   576,  0x2},       // 169 BIT1
    {"736x736",              "736x736",    nullptr,      736,   736,  0x2000},    // 170 1:1
    {"720x1280",             "720x1280",   nullptr,      720,   1280, 0x20000},   // 171 9:16
    {"720x720",              "720x720",    nullptr,      720,   720,  0x2000},    // 172 1:1
    {"720x576",              "720x576",    "D1",         720,   576,  0x8},       // 173 5:4
    {"d1_pal",               "720x576",    "D1",         720,   576,  0x2},       // 174 BIT1
    {"d1_ntsc",              "720x480",    "D1",         720,   480,  0x2},       // 175 BIT1
    {"720x480",              "720x480",    nullptr,      720,   480,  0x1000},    // 176 3:2
    {"704x576",              "704x576",    "4CIF",       704,   576,  0x1},       // 177 BIT0
    {"4cif_pal",             "704x576",    "4CIF",       704,   576,  0x2},       // 178 BIT1
    {"4cif_ntsc",            "704x480",    "4CIF",       704,   480,  0x2},       // 179 BIT1
    {"704x480",              "704x480",    nullptr,      704,   480,  0x1},       // 180 BIT0
    {"704x288",              "704x288",    "2CIF",       704,   288,  0x1},       // 181 BIT0
    {"2cif_pal",             "704x288",    "2CIF",       704,   288,  0x2},       // 182 BIT1
    {"2cif_ntsc",            "704x240",    "2CIF",       704,   240,  0x2},       // 183 BIT1
    {"704x240",              "704x240",    nullptr,      704,   240,  0x1},       // 184 BIT0
    {"672x512",              "672x512",    nullptr,      672,   512,  0x1},       // 185 BIT0
    {"672x448",              "672x448",    nullptr,      672,   448,  0x1000},    // 186 3:2
    {"640x720",              "640x720",    nullptr,      640,   720,  0x80000},   // 187 8:9
    {"640x640",              "640x640",    nullptr,      640,   640,  0x2000},    // 188 1:1
    {"640x512",              "640x512",    nullptr,      640,   512,  0x8},       // 189 5:4
    {"640x480",              "640x480",    "VGA",        640,   480,  0x4},       // 190 4:3
    {"d1_ext_sq_ntsc",       "752x480",    "ExtendedD1", 640,   480,  0x102},     // 191 BIT1 BIT8
    {"d1_sq_ntsc",           "720x480",    "D1",         640,   480,  0x102},     // 192 BIT1 BIT8
    {"vga",                  "640x480",    "VGA",        640,   480,  0x102},     // 193 BIT1 BIT8
    {"4cif_sq_ntsc",         "704x480",    "4CIF",       640,   480,  0x102},     // 194 BIT1 BIT8
    {"640x400",              "640x400",    nullptr,      640,   400,  0x400},     // 195 16:10
    {"640x360",              "640x360",    nullptr,      640,   360,  0x10},      // 196 16:9
    {"640x320",              "640x320",    nullptr,      640,   320,  0x4000},    // 197 2:1
    {"640x240",              "640x240",    nullptr,      640,   240,  0x80},      // 198 8:3
    {"2cif_sq_ntsc",         "704x240",    "2CIF",       640,   240,  0x102},     // 199 BIT1 BIT8
    {"640x180",              "640x180",    nullptr,      640,   180,  0x8000},    // 200 32:9
    {"608x128",              "608x128",    nullptr,      608,   128,  0x0},       // 201
    {"600x800",              "600x800",    nullptr,      600,   800,  0x40000},   // 202 3:4
    {"512x512",              "512x512",    nullptr,      512,   512,  0x2000},    // 203 1:1
    {"512x288",              "512x288",    nullptr,      512,   288,  0x10},      // 204 16:9
    {"512x256",              "512x256",    nullptr,      512,   256,  0x4000},    // 205 2:1
    {"512x128",              "512x128",    nullptr,      512,   128,  0x100000},  // 206 4:1
    {"480x800",              "480x800",    nullptr,      480,   800,  0x200000},  // 207 3:5
    {"480x640",              "480x640",    nullptr,      480,   640,  0x40000},   // 208 3:4
    {"480x480",              "480x480",    nullptr,      480,   480,  0x2000},    // 209 1:1
    {"480x360",              "480x360",    nullptr,      480,   360,  0x4},       // 210 4:3
    {"480x320",              "480x320",    nullptr,      480,   320,  0x1000},    // 211 3:2
    {"480x300",              "480x300",    nullptr,      480,   300,  0x400},     // 212 16:10
    {"480x270",              "480x270",    nullptr,      480,   270,  0x10},      // 213 16:9
    {"480x180",              "480x180",    nullptr,      480,   180,  0x80},      // 214 8:3
    {"480x135",              "480x135",    nullptr,      480,   135,  0x8000},    // 215 32:9
    {"450x800",              "450x800",    nullptr,      450,   800,  0x20000},   // 216 9:16
    {"384x288",              "384x288",    nullptr,      384,   288,  0x4},       // 217 4:3
    {"384x216",              "384x216",    nullptr,      384,   216,  0x10},      // 218 16:9
    {"cif_sq_pal",           "352x288",    "CIF",        384,   288,  0x102},     // 219 BIT1 BIT8
    {"384x144",              "384x144",    nullptr,      384,   144,  0x80},      // 220 8:3
    {"360x640",              "360x640",    nullptr,      360,   640,  0x20000},   // 221 9:16
    {"352x288",              "352x288",    "CIF",        352,   288,  0x1},       // 222 BIT0
    {"cif_pal",              "352x288",    "CIF",        352,   288,  0x2},       // 223 BIT1
    {"352x240",              "352x240",    nullptr,      352,   240,  0x1},       // 224 BIT0
    {"cif_ntsc",             "352x240",    "CIF",        352,   240,  0x2},       // 225 BIT1
    {"336x256",              "336x256",    nullptr,      336,   256,  0x1},       // 226 BIT0
    {"320x320",              "320x320",    nullptr,      320,   320,  0x2000},    // 227 1:1
    {"320x256",              "320x256",    nullptr,      320,   256,  0x8},       // 228 5:4
    {"320x240",              "320x240",    nullptr,      320,   240,  0x4},       // 229 4:3
    {"qvga",                 "320x240",    "QVGA",       320,   240,  0x102},     // 230 BIT1 BIT8
    {"cif_sq_ntsc",          "352x240",    "CIF",        320,   240,  0x102},     // 231 BIT1 BIT8
    {"320x200",              "320x200",    nullptr,      320,   200,  0x400},     // 232 16:10
    {"320x180",              "320x180",    nullptr,      320,   180,  0x10},      // 233 16:9
    {"320x120",              "320x120",    nullptr,      320,   120,  0x80},      // 234 8:3
    {"320x90",               "320x90",     nullptr,      320,   90,   0x8000},    // 235 32:9
    {"304x64",               "304x64",     nullptr,      304,   64,   0x0},       // 236
    {"256x256",              "256x256",    nullptr,      256,   256,  0x2000},    // 237 1:1
    {"256x144",              "256x144",    nullptr,      256,   144,  0x10},      // 238 16:9
    {"256x128",              "256x128",    nullptr,      256,   128,  0x4000},    // 239 2:1
    {"240x240",              "240x240",    nullptr,      240,   240,  0x2000},    // 240 1:1
    {"240x180",              "240x180",    nullptr,      240,   180,  0x4},       // 241 4:3
    {"240x160",              "240x160",    nullptr,      240,   160,  0x1000},    // 242 3:2
    {"208x156",              "208x156",    nullptr,      208,   156,  0x4},       // 243 4:3
    {"192x144",              "192x144",    nullptr,      192,   144,  0x4},       // 244 4:3
    {"qcif_sq_pal",          "176x144",    "QCIF",       192,   144,  0x102},     // 245 BIT1 BIT8
    {"192x72",               "192x72",     nullptr,      192,   72,   0x80},      // 246 8:3
    {"180x320",              "180x320",    nullptr,      180,   320,  0x20000},   // 247 9:16
    {"176x144",              "176x144",    "QCIF",       176,   144,  0x800},     // 248 11:9
    {"qcif_pal",             "176x144",    "QCIF",       176,   144,  0x2},       // 249 BIT1
    {"analyze_pal",          "analyze",    nullptr,      176,   144,  0x2},       // 250 BIT1
    {"176x120",              "176x120",    nullptr,      176,   120,  0x1},       // 251 BIT0
    {"qcif_ntsc",            "176x120",    "QCIF",       176,   120,  0x2},       // 252 BIT1
    {"analyze_ntsc",         "analyze",    nullptr,      176,   120,  0x2},       // 253 BIT1
    {"160x160",              "160x160",    nullptr,      160,   160,  0x2000},    // 254 1:1
    {"160x128",              "160x128",    nullptr,      160,   128,  0x8},       // 255 5:4
    {"160x120",              "160x120",    nullptr,      160,   120,  0x4},       // 256 4:3
    {"qcif_sq_ntsc",         "176x120",    "QCIF",       160,   120,  0x102},     // 257 BIT1 BIT8
    {"160x100",              "160x100",    nullptr,      160,   100,  0x400},     // 258 16:10
    {"160x90",               "160x90",     nullptr,      160,   90,   0x10},      // 259 16:9
    {"96x64",                "96x64",      nullptr,      96,    64,   0x1000},    // 260 3:2
    {"80x60",                "80x60",      nullptr,      80,    60,   0x4},       // 261 4:3
    {"80x50",                "80x50",      nullptr,      80,    50,   0x400},     // 262 16:10
    {"60x80",                "60x80",      nullptr,      60,    80,   0x40000},   // 263 3:4
    {nullptr,                nullptr,      nullptr,      0,     0,    0x0},       // end
};

// The rows without pointers: every name is an offset into one text, so that the table needs
// no relocation. A shared library's pointers are written by the dynamic loader into pages
// of each process that loads it, which thereby become its private memory (about 12 KiB for
// these rows); offsets stay in pages that all processes share.
constexpr size_t length_of(const char *text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Text of every name, each NUL-terminated; offset 0 holds the empty text that stands for no
// alias.
constexpr size_t text_size() {
  size_t n = 1;
  for (int row = 0; row < kCatalogueRows; ++row) {
    n += length_of(kRows[row].name) + 1 + length_of(kRows[row].list_name) + 1;
    if (kRows[row].alias) n += length_of(kRows[row].alias) + 1;
  }
  return n;
}

struct CompactRow {
  uint16_t name;
  uint16_t list_name;
  uint16_t alias;  // 0: none
  uint32_t width;
  uint32_t height;
  uint32_t flags;
};

struct CompactCatalogue {
  char text[text_size()] = {};
  CompactRow rows[kCatalogueRows] = {};
};
static_assert(text_size() <= UINT16_MAX, "offsets fit 16 bits");

constexpr uint16_t append(CompactCatalogue &c, size_t &end, const char *text) {
  const size_t at = end;
  for (size_t i = 0; text[i] != '\0'; ++i) c.text[end++] = text[i];
  c.text[end++] = '\0';
  return static_cast<uint16_t>(at);
}

constexpr CompactCatalogue compact() {
  CompactCatalogue c;
  size_t end = 1;
  for (int row = 0; row < kCatalogueRows; ++row) {
    const resolution_def &def = kRows[row];
    CompactRow &r = c.rows[row];
    r.name = append(c, end, def.name);
    r.list_name = append(c, end, def.list_name);
    r.alias = def.alias ? append(c, end, def.alias) : 0;
    r.width = def.width;
    r.height = def.height;
    r.flags = static_cast<uint32_t>(def.flags);
  }
  return c;
}

constexpr CompactCatalogue kCompact = compact();

constexpr resolution_def row_of(int row) {
  const CompactRow &r = kCompact.rows[row];
  return {kCompact.text + r.name, kCompact.text + r.list_name,
          r.alias ? kCompact.text + r.alias : nullptr, r.width, r.height, r.flags};
}

}  // namespace

resolution_def catalogue_row(int row) { return row_of(row); }

constexpr aspect_def aspect_table[kAspectClasses + 1] = {
    {RES_ASPECT_4_3,   "4:3"},    //  0
    {RES_ASPECT_5_4,   "5:4"},    //  1
    {RES_ASPECT_16_9,  "16:9"},   //  2
    {RES_ASPECT_16_10, "16:10"},  //  3
    {RES_ASPECT_9_16,  "9:16"},   //  4
    {RES_ASPECT_3_4,   "3:4"},    //  5
    {RES_ASPECT_8_3,   "8:3"},    //  6
    {RES_ASPECT_3_2,   "3:2"},    //  7
    {RES_ASPECT_1_1,   "1:1"},    //  8
    {RES_ASPECT_2_1,   "2:1"},    //  9
    {RES_ASPECT_32_9,  "32:9"},   // 10
    {RES_ASPECT_11_9,  "11:9"},   // 11
    {RES_ASPECT_9_4,   "9:4"},    // 12
    {RES_ASPECT_8_9,   "8:9"},    // 13
    {RES_ASPECT_4_1,   "4:1"},    // 14
    {RES_ASPECT_3_5,   "3:5"},    // 15
    {RES_ASPECT_5_3,   "5:3"},    // 16
    {RES_ASPECT_21_9,  "21:9"},   // 17
    {0,                nullptr},  // end
};

// A missing or extra row would shift the terminator; catch that at compile time.
static_assert(kRows[kCatalogueRows - 1].name != nullptr);
static_assert(kRows[kCatalogueRows].name == nullptr);
static_assert(aspect_table[kAspectClasses - 1].name != nullptr);
static_assert(aspect_table[kAspectClasses].flag == 0);
static_assert(aspect_table[kAspectClasses].name == nullptr);

// Name lookups (catalogue/entry_names.h) ------------------------------------------------------
// Open addressing over kSlots slots with linear probing; a slot holds 1 + its name's row or
// number, 0 when empty. Both tables, and the key of every name, are computed at compile time
// from the rows above.

namespace {

constexpr size_t kSlots = 1024;  // a power of two, about four times the names of each table

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Eight bytes with the ASCII capitals turned into small letters, all at once.
constexpr uint64_t fold_word(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t low7 = x & ~kHigh;
  const uint64_t above_z = low7 + (0x7f - 'Z') * kOnes;   // high bit set where byte > 'Z'
  const uint64_t from_a = low7 + (0x80 - 'A') * kOnes;    // high bit set where byte >= 'A'
  const uint64_t upper = ~x & (from_a ^ above_z) & kHigh;  // ASCII and in 'A'..'Z'
  return x | (upper >> 2);
}

// Up to eight bytes as one word, the first in the lowest byte (the compiler makes one load
// of the eight-byte case).
constexpr uint64_t word_of(const char *text, size_t n) {
  uint64_t word = 0;
  for (size_t i = 0; i < n; ++i) word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return word;
}

// A name reduced to its length and two words of its case-folded bytes: the first eight and
// the last eight (below eight bytes: all of them, and 0). Names of up to 16 bytes are equal
// ignoring ASCII case exactly when their keys are; longer ones also need the bytes between.
struct Key {
  uint64_t head = 0;
  uint64_t tail = 0;
  size_t length = 0;
};

constexpr Key key_of(const char *text, size_t n) {
  if (n < 8) return {fold_word(word_of(text, n)), 0, n};
  return {fold_word(word_of(text, 8)), fold_word(word_of(text + n - 8, 8)), n};
}

constexpr uint32_t hash_of(const Key &key) {
  uint64_t h = key.head * 0x9e3779b97f4a7c15ull ^ key.tail * 0xc2b2ae3d27d4eb4full ^
               key.length * 0x165667b19e3779f9ull;
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ull;
  return static_cast<uint32_t>(h ^ (h >> 29));
}

// known (NUL-terminated, with key `known_key`) equals [name, name + key.length) ignoring case.
constexpr bool same_name(const Key &known_key, const char *known, const Key &key, const char *name) {
  if (known_key.head != key.head || known_key.tail != key.tail || known_key.length != key.length)
    return false;
  for (size_t i = 8; i + 8 < key.length; ++i)
    if (fold(known[i]) != fold(name[i])) return false;
  return true;
}

struct NameIndex {
  int16_t row_slots[kSlots] = {};     // selection name -> 1 + row
  int16_t number_slots[kSlots] = {};  // entry name -> 1 + number
  Key row_keys[kCatalogueRows] = {};
  Key number_keys[2 * kCatalogueRows] = {};
  int16_t number_row[2 * kCatalogueRows] = {};  // per number: its first row, + kAliasBit
  int16_t list_name_number[kCatalogueRows] = {};
  int16_t alias_number[kCatalogueRows] = {};
  int count = 0;
};

constexpr int16_t kAliasBit = 0x4000;  // in number_row: the number is the row's alias

constexpr const char *name_of_number(const NameIndex &index, int number) {
  const int16_t row = index.number_row[number];
  return row & kAliasBit ? row_of(row & ~kAliasBit).alias : row_of(row).list_name;
}

// The slot where the name of `key` is, or where it would go.
constexpr size_t row_slot(const NameIndex &index, const Key &key, const char *name) {
  size_t i = hash_of(key) & (kSlots - 1);
  for (int16_t v = index.row_slots[i]; v != 0; i = (i + 1) & (kSlots - 1), v = index.row_slots[i])
    if (same_name(index.row_keys[v - 1], row_of(v - 1).name, key, name)) break;
  return i;
}

constexpr size_t number_slot(const NameIndex &index, const Key &key, const char *name) {
  size_t i = hash_of(key) & (kSlots - 1);
  for (int16_t v = index.number_slots[i]; v != 0; i = (i + 1) & (kSlots - 1), v = index.number_slots[i])
    if (same_name(index.number_keys[v - 1], name_of_number(index, v - 1), key, name)) break;
  return i;
}

constexpr int16_t number_for(NameIndex &index, const char *name, int16_t row) {
  const Key key = key_of(name, length_of(name));
  const size_t slot = number_slot(index, key, name);
  if (index.number_slots[slot] == 0) {
    index.number_row[index.count] = row;
    index.number_keys[index.count] = key;
    index.number_slots[slot] = static_cast<int16_t>(++index.count);
  }
  return static_cast<int16_t>(index.number_slots[slot] - 1);
}

constexpr NameIndex build_name_index() {
  NameIndex index;
  for (int row = 0; row < kCatalogueRows; ++row) {
    const resolution_def def = row_of(row);
    const Key key = key_of(def.name, length_of(def.name));
    index.row_keys[row] = key;
    index.row_slots[row_slot(index, key, def.name)] = static_cast<int16_t>(row + 1);
    index.list_name_number[row] = number_for(index, def.list_name, static_cast<int16_t>(row));
    index.alias_number[row] =
        def.alias ? number_for(index, def.alias, static_cast<int16_t>(row | kAliasBit)) : -1;
  }
  return index;
}

constexpr NameIndex kNames = build_name_index();
// Short probe sequences: neither table more than half full.
static_assert(2 * kCatalogueRows <= kSlots && 2 * kNames.count <= static_cast<int>(kSlots));

// Every selection name finds its own row: the names are unique ignoring case.
constexpr bool every_row_found() {
  for (int row = 0; row < kCatalogueRows; ++row) {
    const char *name = row_of(row).name;
    if (kNames.row_slots[row_slot(kNames, key_of(name, length_of(name)), name)] != row + 1)
      return false;
  }
  return true;
}
static_assert(every_row_found(), "selection names are unique ignoring case");

}  // namespace

int catalogue_row_of(const char *name, size_t length) {
  return kNames.row_slots[row_slot(kNames, key_of(name, length), name)] - 1;
}

int entry_name_number(const char *name) {
  const size_t length = std::strlen(name);
  return kNames.number_slots[number_slot(kNames, key_of(name, length), name)] - 1;
}

int entry_name_count() { return kNames.count; }
int list_name_number(int row) { return kNames.list_name_number[row]; }
int alias_number(int row) { return kNames.alias_number[row]; }

}  // namespace res
