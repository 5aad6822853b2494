#include "backend/xshm.h"

#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// How the window's pixels are stored on the server.
struct PixelLayout {
    int bits = 0;        // bits a pixel: 16, 24 or 32
    int pad = 32;        // a row's length is a whole number of this many bits
    Uint32 format = 0;   // the same as SDL names it, to convert the pixels to
    bool plain = false;  // 0xXXRRGGBB in 32 bits: the scaled pixels go as they are
};

// Memory shared with the server, which may only read it.
struct SharedMemory {
    xcb_shm_seg_t segment = 0;
    bool attached = false;
    void* at = nullptr;  // where it is mapped here
    std::size_t bytes = 0;
    bool by_descriptor = false;  // mapped from a descriptor (else a System V segment)
};

struct Presenter {
    Display* display = nullptr;  // the same connection as Xlib, which holds the window's events
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 0;
    PixelLayout layout;
    // The pixels go through shared memory, passed as a descriptor when `by_descriptor`.
    bool shared = false;
    bool by_descriptor = false;
    SharedMemory memory;
    std::vector<std::uint32_t> local;  // the pixels, when they are not shared
    std::vector<std::uint8_t> band;    // rows of them converted for one request
    std::size_t request_bytes = 0;     // the most pixel bytes one request carries
    int w = 0, h = 0;
    // The last put is done with once this request's reply is in. The server answers it from a
    // few numbers it holds, looking nothing up (asking for the input focus has it walk its input
    // devices).
    bool outstanding = false;
    xcb_get_screen_saver_cookie_t done{};
};

Presenter presenter;

// The side of the memory the sharing is proven on, in pixels.
constexpr int probe_side = 4;

// A TrueColor visual, or the DirectColor one SDL may choose for its gamma ramps (whose colour
// maps it keeps as the identity), stored 16, 24 or 32 bits a pixel in the processor's byte order.
bool findlayout(xcb_connection_t* c, xcb_visualid_t visual, std::uint8_t depth,
                PixelLayout& layout) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (lsb_first != (SDL_BYTEORDER == SDL_LIL_ENDIAN)) return false;
    layout = PixelLayout{};
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) {
            layout.bits = f.data->bits_per_pixel;
            layout.pad = f.data->scanline_pad;
        }
    if (layout.bits != 16 && layout.bits != 24 && layout.bits != 32) return false;
    if (layout.pad < 8 || layout.pad % 8 != 0) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                const xcb_visualtype_t& type = *v.data;
                if (type.visual_id != visual) continue;
                if (type._class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                    type._class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                    return false;
                layout.format = SDL_MasksToPixelFormatEnum(layout.bits, type.red_mask,
                                                           type.green_mask, type.blue_mask, 0);
                layout.plain = layout.bits == 32 && type.red_mask == 0xFF0000 &&
                               type.green_mask == 0xFF00 && type.blue_mask == 0xFF;
                return layout.format != SDL_PIXELFORMAT_UNKNOWN;
            }
    return false;
}

// Waits for the server to be done with the pixels. False once the connection is broken.
bool settled() {
    if (presenter.outstanding) {
        presenter.outstanding = false;
        std::free(xcb_get_screen_saver_reply(presenter.connection, presenter.done, nullptr));
    }
    return xcb_connection_has_error(presenter.connection) == 0;
}

void unmap(SharedMemory& memory) {
    if (memory.at == nullptr) return;
    if (memory.by_descriptor) {
        munmap(memory.at, memory.bytes);
    } else {
        shmdt(memory.at);
    }
    memory.at = nullptr;
}

void releasememory() {
    SharedMemory& memory = presenter.memory;
    if (memory.attached) xcb_shm_detach(presenter.connection, memory.segment);
    unmap(memory);
    memory = SharedMemory{};
}

// Memory for `bytes`, readable and writable by this user only, attached to the server for
// reading. A descriptor's memory lives as long as a mapping or a descriptor of it; a segment is
// marked for removal before the server hears of it (Linux still lets the server attach it), so
// it lives only while attached. Either way nothing outlives this process and the server.
bool makememory(std::size_t bytes) {
    xcb_connection_t* c = presenter.connection;
    SharedMemory memory;
    memory.bytes = bytes;
    memory.by_descriptor = presenter.by_descriptor;
    xcb_void_cookie_t attach{};
    if (memory.by_descriptor) {
        const int fd = memfd_create("slova-pixels", MFD_CLOEXEC);
        if (fd < 0) return false;
        void* at = MAP_FAILED;
        if (fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0)
            at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        memory.at = at;
        memory.segment = xcb_generate_id(c);
        attach = xcb_shm_attach_fd_checked(c, memory.segment, fd, 1);  // the request closes fd
    } else {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* at = shmat(id, nullptr, 0);
        shmctl(id, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1)) return false;
        memory.at = at;
        memory.segment = xcb_generate_id(c);
        attach = xcb_shm_attach_checked(c, memory.segment, static_cast<std::uint32_t>(id), 1);
    }
    xcb_generic_error_t* error = xcb_request_check(c, attach);
    memory.attached = error == nullptr;
    std::free(error);
    presenter.memory = memory;
    if (!memory.attached) {
        releasememory();
        return false;
    }
    return true;
}

// The server reads this very memory: a random pattern written into it, put from it on a pixmap
// and read back over the socket, comes back as written. A server that takes the segment's id for
// another (in another IPC namespace, or on another machine) puts that one's bytes instead.
bool memoryproven() {
    xcb_connection_t* c = presenter.connection;
    auto* pixels = static_cast<std::uint32_t*>(presenter.memory.at);
    std::random_device random;
    constexpr int count = probe_side * probe_side;
    for (int i = 0; i < count; ++i)
        pixels[i] = static_cast<std::uint32_t>(random()) & 0xFFFFFFu;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, presenter.depth, pixmap, presenter.window, probe_side, probe_side);
    xcb_shm_put_image(c, pixmap, presenter.gc, probe_side, probe_side, 0, 0, probe_side, probe_side,
                      0, 0, presenter.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, presenter.memory.segment,
                      0);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, probe_side, probe_side, ~0u),
        nullptr);
    xcb_free_pixmap(c, pixmap);
    bool same = image != nullptr &&
                xcb_get_image_data_length(image) >= static_cast<int>(sizeof(std::uint32_t)) * count;
    for (int i = 0; same && i < count; ++i) {
        std::uint32_t read = 0;
        std::memcpy(&read, xcb_get_image_data(image) + i * sizeof read, sizeof read);
        same = (read & 0xFFFFFFu) == pixels[i];
    }
    std::free(image);
    return same;
}

// Whether the connection is a local socket, the only kind a descriptor can be passed over.
bool localsocket(xcb_connection_t* c) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &size) ==
               0 &&
           address.ss_family == AF_UNIX;
}

// Settles whether the pixels can be shared with the server, trying a descriptor first, then a
// segment, each proven on memory of probe_side x probe_side pixels.
bool shareable() {
    xcb_connection_t* c = presenter.connection;
    // A request of an extension the server lacks would close the connection.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (extension == nullptr || !extension->present) return false;
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    if (version == nullptr) return false;
    const bool descriptors = (version->major_version > 1 ||
                              (version->major_version == 1 && version->minor_version >= 2)) &&
                             localsocket(c);
    std::free(version);
    constexpr std::size_t probe_bytes = sizeof(std::uint32_t) * probe_side * probe_side;
    for (const bool by_descriptor : {true, false}) {
        if (by_descriptor && !descriptors) continue;
        presenter.by_descriptor = by_descriptor;
        if (!makememory(probe_bytes)) continue;
        const bool proven = memoryproven();
        releasememory();
        if (proven) return true;
    }
    return false;
}

// Sends the rectangle of the local pixels in the requests themselves, converted to the window's
// format, in bands of rows that keep each request within the server's limit.
void sendpixels(int left, int top, int right, int bottom) {
    const PixelLayout& layout = presenter.layout;
    const int width = right - left;
    const std::size_t row_bits = static_cast<std::size_t>(width) * layout.bits;
    const std::size_t stride = (row_bits + layout.pad - 1) / layout.pad * layout.pad / 8;
    const int band_rows =
        static_cast<int>(std::max<std::size_t>(1, presenter.request_bytes / stride));
    for (int y = top; y < bottom; y += band_rows) {
        const int rows = std::min(band_rows, bottom - y);
        std::vector<std::uint8_t>& band = presenter.band;
        band.resize(stride * static_cast<std::size_t>(rows));
        const std::uint32_t* from =
            presenter.local.data() + static_cast<std::size_t>(y) * presenter.w + left;
        if (layout.plain) {
            for (int row = 0; row < rows; ++row)
                std::memcpy(band.data() + stride * static_cast<std::size_t>(row),
                            from + static_cast<std::size_t>(row) * presenter.w,
                            static_cast<std::size_t>(width) * 4);
        } else {
            SDL_ConvertPixels(width, rows, SDL_PIXELFORMAT_ARGB8888, from, presenter.w * 4,
                              layout.format, band.data(), static_cast<int>(stride));
        }
        xcb_put_image(presenter.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, presenter.window,
                      presenter.gc, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(y), 0, presenter.depth,
                      static_cast<std::uint32_t>(band.size()), band.data());
    }
}

}  // namespace

namespace xshm {

bool open(SDL_Window* window) {
    close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    xcb_connection_t* c = XGetXCBConnection(info.info.x11.display);
    if (c == nullptr) return false;
    const xcb_window_t id = static_cast<xcb_window_t>(info.info.x11.window);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    PixelLayout layout;
    const bool usable = attributes != nullptr && geometry != nullptr &&
                        findlayout(c, attributes->visual, geometry->depth, layout);
    const std::uint8_t depth = geometry != nullptr ? geometry->depth : 0;
    std::free(attributes);
    std::free(geometry);
    if (!usable) return false;
    presenter.display = info.info.x11.display;
    presenter.connection = c;
    presenter.window = id;
    presenter.depth = depth;
    presenter.layout = layout;
    presenter.gc = xcb_generate_id(c);
    xcb_create_gc(c, presenter.gc, id, 0, nullptr);
    // The request's header and the big-request length take 28 bytes; a megabyte a request keeps
    // one request from holding up the others for long.
    const std::size_t most = std::size_t{xcb_get_maximum_request_length(c)} * 4;
    presenter.request_bytes = std::min<std::size_t>(most > 64 ? most - 64 : 0, 1 << 20);
    presenter.shared = layout.plain && shareable();
    return true;
}

bool active() { return presenter.connection != nullptr; }

bool shared() { return presenter.shared; }

std::uint32_t* pixels(int w, int h, int& pitch, bool& fresh) {
    if (!active() || w <= 0 || h <= 0) return nullptr;
    // A broken connection takes nothing more; the window system's own call that meets the break
    // ends the program.
    if (!settled()) return nullptr;
    fresh = w != presenter.w || h != presenter.h;
    if (fresh) {
        presenter.w = presenter.h = 0;
        const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (presenter.shared) {
            releasememory();
            // Memory the server no longer takes (a limit on segments reached) leaves the socket.
            presenter.shared = makememory(count * 4);
        }
        if (presenter.shared) {
            presenter.local = {};
        } else {
            presenter.local.assign(count, 0);
        }
        presenter.w = w;
        presenter.h = h;
    }
    pitch = w * 4;
    return presenter.shared ? static_cast<std::uint32_t*>(presenter.memory.at)
                            : presenter.local.data();
}

void put(int left, int top, int right, int bottom) {
    if (!active() || left >= right || top >= bottom) return;
    if (presenter.shared) {
        xcb_shm_put_image(presenter.connection, presenter.window, presenter.gc,
                          static_cast<std::uint16_t>(presenter.w),
                          static_cast<std::uint16_t>(presenter.h), static_cast<std::uint16_t>(left),
                          static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(right - left),
                          static_cast<std::uint16_t>(bottom - top), static_cast<std::int16_t>(left),
                          static_cast<std::int16_t>(top), presenter.depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, presenter.memory.segment, 0);
    } else {
        sendpixels(left, top, right, bottom);
    }
    presenter.done = xcb_get_screen_saver(presenter.connection);
    presenter.outstanding = true;
    xcb_flush(presenter.connection);
}

bool eventswaiting() { return !active() || XEventsQueued(presenter.display, QueuedAfterFlush) > 0; }

void close() {
    if (!active()) return;
    if (settled()) {
        releasememory();
        xcb_free_gc(presenter.connection, presenter.gc);
        xcb_flush(presenter.connection);
    } else {
        unmap(presenter.memory);
    }
    presenter = Presenter{};
}

}  // namespace xshm
