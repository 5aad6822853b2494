// The GIF writer: blocks as the GIF89a format lays them out, and the LZW coder of 8-bit indices.
#include "gifwriter.h"

#include <cstring>

namespace {

constexpr int clear_code = 256;  // 8-bit indices: codes 0-255 are the pixels themselves
constexpr int end_code = 257;
constexpr int max_code = 4095;  // codes are at most 12 bits

// Bits written low bit first, in sub-blocks of at most 255 bytes.
class CodeStream {
  public:
    explicit CodeStream(std::vector<std::uint8_t>& out) : out_(out) {}

    void put(int code, int bits) {
        buffer_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            byte(static_cast<std::uint8_t>(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }

    // The last bits and sub-block, and the empty block that ends the data.
    void finish() {
        if (count_ > 0) byte(static_cast<std::uint8_t>(buffer_));
        if (used_ > 0) flushblock();
        out_.push_back(0);
    }

  private:
    void byte(std::uint8_t b) {
        block_[used_++] = b;
        if (used_ == 255) flushblock();
    }
    void flushblock() {
        out_.push_back(static_cast<std::uint8_t>(used_));
        out_.insert(out_.end(), block_, block_ + used_);
        used_ = 0;
    }

    std::vector<std::uint8_t>& out_;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
    std::uint8_t block_[255];
    int used_ = 0;
};

// The string table: a code and the next pixel to the code of the longer string, by open
// addressing on (prefix, pixel).
class StringTable {
  public:
    void clear() { std::memset(keys_, 0, sizeof keys_); }

    // The code of `prefix` followed by `pixel`, or -1 when the table has none.
    int find(int prefix, int pixel) const {
        const std::uint32_t key = entry(prefix, pixel);
        for (std::uint32_t i = slot(key); keys_[i] != 0; i = (i + 1) % size)
            if (keys_[i] == key) return codes_[i];
        return -1;
    }

    void add(int prefix, int pixel, int code) {
        const std::uint32_t key = entry(prefix, pixel);
        std::uint32_t i = slot(key);
        while (keys_[i] != 0)
            i = (i + 1) % size;
        keys_[i] = key;
        codes_[i] = static_cast<std::uint16_t>(code);
    }

  private:
    static constexpr std::uint32_t size = 8191;  // prime, twice the codes that can be held
    static std::uint32_t entry(int prefix, int pixel) {
        return (static_cast<std::uint32_t>(prefix) << 8 | static_cast<std::uint32_t>(pixel)) + 1;
    }
    static std::uint32_t slot(std::uint32_t key) { return key * 2654435761u % size; }

    std::uint32_t keys_[size];  // 0: empty
    std::uint16_t codes_[size];
};

// Filled and used within the coding of one frame only, so every writer may share it (48 KB).
StringTable strings;

}  // namespace

GifWriter::GifWriter(const Screen& first) : canvas_(first.palette) {
    out_ = {'G', 'I', 'F', '8', '9', 'a'};
    put16(screen_width);
    put16(screen_height);
    out_.push_back(0xF7);  // a global table of 256 entries, 8 bits of colour
    out_.push_back(0);     // background index
    out_.push_back(0);     // no aspect ratio
    putpalette(canvas_.global());
    // The application extension that makes players loop: count 0, for no end.
    static const std::uint8_t loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                        'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    out_.insert(out_.end(), loop, loop + sizeof loop);
}

void GifWriter::put16(int value) {
    out_.push_back(static_cast<std::uint8_t>(value & 255));
    out_.push_back(static_cast<std::uint8_t>(value >> 8 & 255));
}

void GifWriter::putpalette(const Rgb6 (&palette)[256]) {
    for (const Rgb8& c : shownpalette(palette))
        out_.insert(out_.end(), {c.r, c.g, c.b});
}

void GifWriter::frame(const Screen& screen, int delay) {
    const GifFramePlan plan = canvas_.next(screen);
    const ScreenRect& r = plan.rect;
    // The graphic control extension: drawn over what is there, no transparent index.
    const std::uint8_t control[] = {0x21, 0xF9, 4, 0x04};
    out_.insert(out_.end(), control, control + sizeof control);
    put16(delay);
    out_.push_back(0);
    out_.push_back(0);
    out_.push_back(0x2C);  // the image descriptor
    put16(r.left);
    put16(r.top);
    put16(r.width);
    put16(r.height);
    out_.push_back(plan.local_palette ? 0x87 : 0);
    if (plan.local_palette) putpalette(screen.palette);
    putpixels(r.left, r.top, r.width, r.height);
}

// The rectangle's indices, row by row, as LZW codes. A code's width grows by a bit as soon as
// the table's next code needs it; when the table is full it starts again after a clear code.
void GifWriter::putpixels(int left, int top, int width, int height) {
    out_.push_back(8);  // the smallest code size: 8-bit indices
    CodeStream codes(out_);
    strings.clear();
    int bits = 9, next = end_code + 1;
    codes.put(clear_code, bits);
    int prefix = -1;
    for (int y = top; y < top + height; ++y) {
        const std::uint8_t* row = canvas_.shown().pixels[y];
        for (const std::uint8_t* p = row + left; p != row + left + width; ++p) {
            if (prefix < 0) {
                prefix = *p;
                continue;
            }
            const int longer = strings.find(prefix, *p);
            if (longer >= 0) {
                prefix = longer;
                continue;
            }
            codes.put(prefix, bits);
            strings.add(prefix, *p, next);
            if (next == 1 << bits) ++bits;
            if (next == max_code) {
                codes.put(clear_code, bits);
                strings.clear();
                bits = 9;
                next = end_code;
            }
            ++next;
            prefix = *p;
        }
    }
    codes.put(prefix, bits);
    // The decoder adds a string for that last code too, and widens its codes if that string
    // needs it, before it reads the end.
    if (next == 1 << bits && bits < 12) ++bits;
    codes.put(end_code, bits);
    codes.finish();
}

void GifWriter::finish() { out_.push_back(0x3B); }

std::vector<std::uint8_t> GifWriter::take() {
    std::vector<std::uint8_t> taken;
    taken.swap(out_);
    return taken;
}
