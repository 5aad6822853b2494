// Prints what an animated WebP shows, one line a frame: when the frame ends (milliseconds) and a
// hash of its decoded pixels, after a line with the canvas size and the loop count. Two files
// that print the same show the same animation, whatever their bytes.
// Usage: webp_frames FILE
#include <webp/demux.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: webp_frames FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const WebPData data = {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return 1;
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    if (decoder == nullptr || !WebPAnimDecoderGetInfo(decoder, &info)) {
        std::fprintf(stderr, "webp_frames: %s is not an animated WebP\n", argv[1]);
        return 1;
    }
    std::printf("%ux%u, loop count %u\n", info.canvas_width, info.canvas_height, info.loop_count);
    const std::size_t size = std::size_t{4} * info.canvas_width * info.canvas_height;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
            std::fprintf(stderr, "webp_frames: %s: a frame cannot be decoded\n", argv[1]);
            WebPAnimDecoderDelete(decoder);
            return 1;
        }
        std::uint64_t hash = 14695981039346656037u;  // 64-bit FNV-1a
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ rgba[i]) * 1099511628211u;
        std::printf("%d %016llx\n", timestamp, static_cast<unsigned long long>(hash));
    }
    WebPAnimDecoderDelete(decoder);
    return 0;
}
