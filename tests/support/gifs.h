// GIFs for tests: a file or bytes read whole by giflib, and its frames as a player shows them.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A GIF as giflib reads it whole (DGifSlurp), closed with this object. False, with a failure
// added, when giflib cannot read it.
class ReadGif {
  public:
    explicit ReadGif(const std::string& path);
    explicit ReadGif(const std::vector<std::uint8_t>& bytes);
    ~ReadGif();
    ReadGif(const ReadGif&) = delete;
    ReadGif& operator=(const ReadGif&) = delete;

    explicit operator bool() const { return gif_ != nullptr; }
    GifFileType* get() const { return gif_; }
    GifFileType* operator->() const { return gif_; }

    // How many of the bytes given giflib read: all of them when nothing follows the trailer.
    std::size_t bytesread() const { return at_; }

    // Whether an application extension "NETSCAPE2.0" asks for the frames to loop for ever
    // (a loop count of 0).
    bool loopsforever() const;

  private:
    static int readbytes(GifFileType* gif, GifByteType* out, int count);

    GifFileType* gif_ = nullptr;
    const std::vector<std::uint8_t>* bytes_ = nullptr;
    std::size_t at_ = 0;
};

// What a player shows: every frame drawn over the one before; a frame's transparent index
// leaves the pixel below it.
struct GifPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // row by row, the index each pixel was last drawn with
    std::vector<std::uint8_t> rgb;      // row by row, 3 bytes a pixel, in that frame's colours
};

// One frame's own settings.
struct GifFrame {
    GifImageDesc rect;              // the part of the picture it stores
    bool has_control = false;       // false: the frame has no graphic control extension
    GraphicsControlBlock control;   // its delay, disposal and transparent index
    std::vector<std::uint8_t> rgb;  // its colours (its own map, else the file's), 3 bytes each
};

// Draws frame `k` of `gif` over `shown`, which starts empty (then made the file's size, all
// index 0 and black), and returns the frame's settings. A frame with no colours or reaching
// past the picture adds a failure and draws nothing.
GifFrame drawgifframe(const ReadGif& gif, int k, GifPicture& shown);
