// How render's PNG frames are compressed.
#include "render/pngframe.h"

#include <png.h>
#include <zlib.h>

// Lines of one colour on black compress best unfiltered. zlib's level 5 takes about three
// quarters of the default level's time for files under a tenth larger (run-length matching alone
// is faster still, but a sixth larger for the sample drawing).
const PngCompression frame_compression = {PNG_FILTER_NONE, 5, Z_DEFAULT_STRATEGY};
