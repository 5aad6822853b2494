// Device screens to one animated lossless WebP through libwebp's animation encoder.
#include "render/webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "device/palette.h"
#include "device/widen.h"
#include "files/errors.h"
#include "render/options.h"

struct WebpAnimation {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config = {};
    WebPPicture picture = {};
    int scale = 1;
    long long time = 0;  // when the next frame starts, in milliseconds
    bool failed = false;
};

void WebpAnimationDeleter::operator()(WebpAnimation* webp) const {
    if (webp->encoder != nullptr) WebPAnimEncoderDelete(webp->encoder);
    WebPPictureFree(&webp->picture);
    delete webp;
}

WebpAnimationPtr webpbegin(int scale) {
    WebpAnimationPtr webp(new WebpAnimation);
    webp->scale = scale;
    const int width = screen_width * scale, height = screen_height * scale;
    WebPAnimEncoderOptions options;
    // Lossless throughout, and fast: level 3 of the lossless presets is within a few percent of
    // the smallest file at a fraction of its time; `exact` keeps every pixel's colour as given.
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&webp->config) ||
        !WebPConfigLosslessPreset(&webp->config, 3) || !WebPPictureInit(&webp->picture)) {
        errno = EIO;
        return nullptr;
    }
    options.anim_params.loop_count = 0;         // for ever
    options.anim_params.bgcolor = 0xff000000u;  // opaque black, as the screen is cleared
    options.allow_mixed = 0;
    webp->config.exact = 1;
    webp->picture.use_argb = 1;
    webp->picture.width = width;
    webp->picture.height = height;
    webp->encoder = WebPAnimEncoderNew(width, height, &options);
    if (webp->encoder == nullptr || !WebPPictureAlloc(&webp->picture)) {
        errno = ENOMEM;
        return nullptr;
    }
    return webp;
}

bool webpframe(WebpAnimation& webp, const Screen& screen, int duration) {
    if (webp.failed) {
        errno = EIO;
        return false;
    }
    const PackedPalette colours = packedpalette(screen.palette);
    WebPPicture& p = webp.picture;
    for (int y = 0; y < screen_height; ++y) {
        std::uint32_t* first = p.argb + static_cast<std::ptrdiff_t>(y) * webp.scale * p.argb_stride;
        widen(screen.pixels[y], screen_width, webp.scale, first,
              [&](std::uint8_t index) { return colours[index]; });
        for (int i = 1; i < webp.scale; ++i)
            std::copy(first, first + p.width,
                      first + static_cast<std::ptrdiff_t>(i) * p.argb_stride);
    }
    // The encoder counts time in an int: an animation longer than that (24 days) cannot be made.
    if (webp.time > INT_MAX - duration) {
        webp.failed = true;
        errno = EFBIG;
        return false;
    }
    if (!WebPAnimEncoderAdd(webp.encoder, &p, static_cast<int>(webp.time), &webp.config)) {
        webp.failed = true;
        errno = p.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ? ENOMEM : EIO;
        return false;
    }
    webp.time += duration;
    return true;
}

bool webpend(WebpAnimationPtr webp, std::FILE* out) {
    if (webp->failed) {
        errno = EIO;
        return false;
    }
    const int end = static_cast<int>(webp->time);  // within an int: webpframe saw to it
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(webp->encoder, nullptr, end, nullptr) ||
        !WebPAnimEncoderAssemble(webp->encoder, &data)) {
        errno = EIO;
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(data.bytes, 1, data.size, out) == data.size &&
                         std::fflush(out) == 0 && !std::ferror(out);
    const int error = written ? 0 : failurereason();
    WebPDataClear(&data);
    errno = error;
    return written;
}

long long viewertime(long long index, long long step) {
    const long long scaled = index * step * 1000;  // milliseconds times the viewer's rate
    return (scaled + viewer_rate - 1) / viewer_rate;
}
