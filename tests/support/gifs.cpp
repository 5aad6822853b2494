// GIFs for tests.
#include "support/gifs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// Either failure leaves gif_ null, which is what the bool conversion tests and what keeps the
// destructor from closing twice.
ReadGif::ReadGif(const std::string& path) {
    int error = 0;
    gif_ = DGifOpenFileName(path.c_str(), &error);
    if (gif_ == nullptr) {
        ADD_FAILURE() << "giflib cannot open " << path << ": " << GifErrorString(error);
        return;
    }
    if (DGifSlurp(gif_) != GIF_OK) {
        // The error code lives in the GifFileType, so it is read before closing frees that.
        ADD_FAILURE() << "giflib cannot read " << path << ": " << GifErrorString(gif_->Error);
        DGifCloseFile(gif_, &error);
        gif_ = nullptr;
    }
}

// Only a pointer to the vector is kept, so the vector must stay alive while giflib reads, which is
// all done within this constructor.
ReadGif::ReadGif(const std::vector<std::uint8_t>& bytes) : bytes_(&bytes) {
    int error = 0;
    // Passing this makes it the UserData from which readbytes finds its object again.
    gif_ = DGifOpen(this, readbytes, &error);
    if (gif_ == nullptr) {
        ADD_FAILURE() << "giflib cannot open the bytes: " << GifErrorString(error);
        return;
    }
    if (DGifSlurp(gif_) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read the bytes: " << GifErrorString(gif_->Error);
        DGifCloseFile(gif_, &error);
        gif_ = nullptr;
    }
}

ReadGif::~ReadGif() {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
}

// Hands giflib the next bytes and moves at_ on. Since n never exceeds what is left, at_ cannot
// pass the size and the subtraction cannot wrap; at the end the count returned is short or 0.
int ReadGif::readbytes(GifFileType* gif, GifByteType* out, int count) {
    auto* self = static_cast<ReadGif*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(count), self->bytes_->size() - self->at_);
    std::memcpy(out, self->bytes_->data() + self->at_, n);
    self->at_ += n;
    return static_cast<int>(n);
}

namespace {

// giflib keeps an extension's sub-blocks as consecutive entries, so the name and its data are
// looked for as neighbours. Data of 1, 0, 0 is a loop count of 0 and matches; 1, 5, 0 asks for a
// count of 5 and does not.
bool loopsforever(const ExtensionBlock* blocks, int count) {
    for (int e = 0; e + 1 < count; ++e) {
        const ExtensionBlock& name = blocks[e];
        const ExtensionBlock& data = blocks[e + 1];
        if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
            std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
            data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
            return true;
    }
    return false;
}

}  // namespace

bool ReadGif::loopsforever() const {
    if (gif_ == nullptr) return false;
    // An extension is kept with the image it comes before, or with the file after the last.
    for (int i = 0; i < gif_->ImageCount; ++i)
        if (::loopsforever(gif_->SavedImages[i].ExtensionBlocks,
                           gif_->SavedImages[i].ExtensionBlockCount))
            return true;
    return ::loopsforever(gif_->ExtensionBlocks, gif_->ExtensionBlockCount);
}

// Frames must be drawn in order from 0 into the same picture, as each changes only its own
// rectangle. The gif must have been read and k must be below its ImageCount; neither is checked
// here.
GifFrame drawgifframe(const ReadGif& gif, int k, GifPicture& shown) {
    const GifFileType* file = gif.get();
    if (shown.indices.empty()) {
        shown.width = file->SWidth;
        shown.height = file->SHeight;
        shown.indices.assign(static_cast<std::size_t>(shown.width) * shown.height, 0);
        shown.rgb.assign(3 * shown.indices.size(), 0);
    }
    const SavedImage& image = file->SavedImages[k];
    GifFrame frame{image.ImageDesc, false, {}, {}};
    // These defaults stand when the frame has no control extension. NO_TRANSPARENT_COLOR is -1,
    // which no pixel index equals.
    frame.control.DisposalMode = DISPOSAL_UNSPECIFIED;
    frame.control.TransparentColor = NO_TRANSPARENT_COLOR;
    frame.has_control = DGifSavedExtensionToGCB(gif.get(), k, &frame.control) == GIF_OK;
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : file->SColorMap;
    const GifImageDesc& r = image.ImageDesc;
    if (map == nullptr) {
        ADD_FAILURE() << "frame " << k << " has no colours";
        return frame;
    }
    // Checked before any pixel is drawn, so the offsets computed below stay inside the picture.
    if (r.Left < 0 || r.Top < 0 || r.Left + r.Width > shown.width ||
        r.Top + r.Height > shown.height) {
        ADD_FAILURE() << "frame " << k << " reaches past the picture";
        return frame;
    }
    for (int c = 0; c < map->ColorCount; ++c)
        frame.rgb.insert(frame.rgb.end(),
                         {map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
            const int index = image.RasterBits[y * r.Width + x];
            // Tested before the range check, so a transparent index may lie past the colours.
            if (index == frame.control.TransparentColor) continue;
            if (index >= map->ColorCount) {
                ADD_FAILURE() << "frame " << k << " has an index past its colours";
                return frame;
            }
            // In a picture 320 wide, with Left 10 and Top 2, the pixel x 3, y 1 lands at 3 * 320 +
            // 13 = 973, and its colour at byte 2919.
            const std::size_t at = static_cast<std::size_t>(r.Top + y) * shown.width + r.Left + x;
            shown.indices[at] = static_cast<std::uint8_t>(index);
            std::copy_n(&frame.rgb[3 * index], 3, &shown.rgb[3 * at]);
        }
    return frame;
}
