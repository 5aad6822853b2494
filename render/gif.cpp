// Device screens to one animated GIF through giflib, each frame after the first reduced to the
// rectangle that changed.
#include "render/gif.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "device/gifframe.h"
#include "device/widen.h"
#include "files/errors.h"

struct GifAnimation {
    std::FILE* out = nullptr;
    GifFileType* gif = nullptr;
    int write_error = 0;  // errno of the first failed write, 0 while every write went through
    bool failed = false;
    int scale = 1;                        // each pixel a scale x scale block
    std::vector<GifByteType> wide, line;  // a row enlarged, and its copy
    GifCanvas canvas;                     // what a decoder shows so far

    explicit GifAnimation(const Screen& first) : canvas(first.palette) {}
};

namespace {

int writebytes(GifFileType* file, const GifByteType* bytes, int count) {
    auto* gif = static_cast<GifAnimation*>(file->UserData);
    errno = 0;
    const std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), gif->out);
    if (written != static_cast<std::size_t>(count) && gif->write_error == 0)
        gif->write_error = failurereason();
    return static_cast<int>(written);
}

// Marks the animation failed and leaves the reason in errno.
bool fail(GifAnimation& gif) {
    gif.failed = true;
    errno = failurereason(gif.write_error);
    return false;
}

struct ColourMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, ColourMapDeleter>;

ColourMap colourmap(const Rgb6 (&palette)[256]) {
    static_assert(sizeof(GifColorType) == sizeof(Rgb8), "a palette entry is three bytes, R G B");
    GifColorType colours[256];
    const ShownPalette shown = shownpalette(palette);
    std::memcpy(colours, shown.data(), sizeof colours);
    return ColourMap(GifMakeMapObject(256, colours));
}

bool putloop(GifFileType* file) {
    static const char name[] = "NETSCAPE2.0";
    const GifByteType forever[] = {1, 0, 0};  // sub-block 1: the loop count, 0 for no end
    return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof name - 1, name) == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof forever, forever) == GIF_OK &&
           EGifPutExtensionTrailer(file) == GIF_OK;
}

}  // namespace

void GifAnimationDeleter::operator()(GifAnimation* gif) const {
    if (gif->gif != nullptr) EGifCloseFile(gif->gif, nullptr);
    delete gif;
}

GifAnimationPtr gifbegin(std::FILE* out, const Screen& first, int scale) {
    GifAnimationPtr gif(new GifAnimation(first));
    gif->out = out;
    gif->scale = scale;
    gif->wide.resize(static_cast<std::size_t>(screen_width * scale));
    gif->line.resize(gif->wide.size());
    gif->gif = EGifOpen(gif.get(), writebytes, nullptr);
    if (gif->gif == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    EGifSetGifVersion(gif->gif, true);
    const ColourMap map = colourmap(gif->canvas.global());
    if (map == nullptr ||
        EGifPutScreenDesc(gif->gif, screen_width * scale, screen_height * scale, 8, 0, map.get()) !=
            GIF_OK ||
        !putloop(gif->gif)) {
        fail(*gif);
        const int error = errno;
        gif.reset();  // closing giflib's handle may write, and so change errno
        errno = error;
        return nullptr;
    }
    return gif;
}

bool gifframe(GifAnimation& gif, const Screen& screen, int delay) {
    if (gif.failed) return fail(gif);
    const GifFramePlan plan = gif.canvas.next(screen);
    const ScreenRect& r = plan.rect;

    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    ColourMap local;
    if (plan.local_palette) {
        local = colourmap(screen.palette);
        if (local == nullptr) return fail(gif);
    }
    const int s = gif.scale;
    if (EGifPutExtension(gif.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK ||
        EGifPutImageDesc(gif.gif, r.left * s, r.top * s, r.width * s, r.height * s, false,
                         local.get()) != GIF_OK)
        return fail(gif);
    const std::size_t width = static_cast<std::size_t>(r.width * s);
    for (int y = r.top; y < r.top + r.height; ++y) {
        const std::uint8_t* row = &gif.canvas.shown().pixels[y][r.left];
        widen(row, r.width, s, gif.wide.data(), [](std::uint8_t index) { return index; });
        // giflib masks the row in place, so each line it gets is a copy.
        for (int i = 0; i < s; ++i) {
            std::memcpy(gif.line.data(), gif.wide.data(), width);
            if (EGifPutLine(gif.gif, gif.line.data(), static_cast<int>(width)) != GIF_OK)
                return fail(gif);
        }
    }
    // giflib keeps its own copy of a frame's colour table and forgets it, unfreed, when the next
    // frame has none; the frame is complete here, so the copy goes now.
    if (gif.gif->Image.ColorMap != nullptr) {
        GifFreeMapObject(gif.gif->Image.ColorMap);
        gif.gif->Image.ColorMap = nullptr;
    }
    return true;
}

bool gifend(GifAnimationPtr gif) {
    GifFileType* file = gif->gif;
    gif->gif = nullptr;
    if (gif->failed) {
        EGifCloseFile(file, nullptr);
        return fail(*gif);
    }
    if (EGifCloseFile(file, nullptr) != GIF_OK) return fail(*gif);
    errno = 0;
    if (std::fflush(gif->out) != 0 || std::ferror(gif->out)) {
        if (gif->write_error == 0) gif->write_error = failurereason();
        return fail(*gif);
    }
    return true;
}
