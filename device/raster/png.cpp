// Screen to PNG through libpng, row by row, each row enlarged by whole pixels.
#include "device/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "device/widen.h"
#include "files/errors.h"

namespace {

// libpng reports a failure by calling this and never returning; it must not print.
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorewarning(png_structp, png_const_charp) {}

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

bool writepng(std::FILE* out, const Screen& screen, int scale, const PngCompression* compression) {
    Writer w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignorewarning);
    if (w.png == nullptr) return false;
    w.info = png_create_info_struct(w.png);
    if (w.info == nullptr) return false;
    std::vector<png_byte> row(static_cast<std::size_t>(screen_width * scale));
    // Nothing below owns a resource that the jump would skip past: the row and libpng's
    // structures belong to objects made before it.
    if (setjmp(png_jmpbuf(w.png))) {
        errno = failurereason();
        return false;
    }
    errno = 0;
    png_init_io(w.png, out);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(screen_width * scale),
                 static_cast<png_uint_32>(screen_height * scale), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (compression != nullptr) {
        png_set_filter(w.png, PNG_FILTER_TYPE_BASE, compression->filters);
        png_set_compression_level(w.png, compression->level);
        png_set_compression_strategy(w.png, compression->strategy);
    }
    static_assert(sizeof(png_color) == sizeof(Rgb8), "a palette entry is three bytes, R G B");
    png_color colours[256];
    const ShownPalette shown = shownpalette(screen.palette);
    std::memcpy(colours, shown.data(), sizeof colours);
    png_set_PLTE(w.png, w.info, colours, 256);
    png_write_info(w.png, w.info);
    for (int y = 0; y < screen_height; ++y) {
        widen(screen.pixels[y], screen_width, scale, row.data(),
              [](std::uint8_t index) { return index; });
        for (int i = 0; i < scale; ++i)
            png_write_row(w.png, row.data());
    }
    png_write_end(w.png, nullptr);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        errno = failurereason();
        return false;
    }
    return true;
}
