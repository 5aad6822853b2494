// Screen to PNG through libpng.
#include "device/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "files/errors.h"

namespace {

// libpng reports a failure by calling this and never returning; it must not print.
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorewarning(png_structp, png_const_charp) {}

}  // namespace

// `out` stays open for the caller; after a false return it may already hold part of a PNG.
bool writepng(std::FILE* out, const Screen& screen) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignorewarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Nothing below owns a resource that the jump would skip past.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        errno = failurereason();
        return false;
    }
    // Cleared so that a jump out of libpng reports only an error of this write: a failure that
    // leaves errno at 0 becomes EIO through failurereason, not some stale value.
    errno = 0;
    png_init_io(png, out);
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    static_assert(sizeof(png_color) == sizeof(Rgb8), "a palette entry is three bytes, R G B");
    png_color colours[256];
    const ShownPalette shown = shownpalette(screen.palette);
    std::memcpy(colours, shown.data(), sizeof colours);
    png_set_PLTE(png, info, colours, 256);
    png_bytep rows[screen_height];
    // The rows point into the screen itself, so no pixel is copied; the cast only satisfies
    // libpng's non-const type, and with the identity transform the pixels are just read.
    for (int y = 0; y < screen_height; ++y)
        rows[y] = const_cast<png_bytep>(screen.pixels[y]);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    // Bytes libpng wrote may still sit in the stream's buffer, so a full disk can first show up at
    // this flush.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        errno = failurereason();
        return false;
    }
    return true;
}
