#include "backend/xshm.h"

#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

struct Shared {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 0;
    // The pixels: attached to the server as `segment` while `attached`.
    xcb_shm_seg_t segment = 0;
    bool attached = false;
    std::uint32_t* pixels = nullptr;
    int w = 0, h = 0;
    // The last put is done with once this request's reply is in.
    bool outstanding = false;
    xcb_get_input_focus_cookie_t done{};
};

Shared shared;

// A visual of 0xXXRRGGBB pixels (TrueColor, or the DirectColor SDL may choose for its gamma
// ramps, whose colour maps it keeps as the identity) stored 32 bits each, rows without padding.
bool plainpixels(xcb_connection_t* c, xcb_visualid_t visual, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool stored = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            stored = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!stored) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                            v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                           v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                           v.data->blue_mask == 0xFF;
    return false;
}

// Waits for the server to be done with the pixels. False once the connection is broken.
bool settled() {
    if (shared.outstanding) {
        shared.outstanding = false;
        std::free(xcb_get_input_focus_reply(shared.connection, shared.done, nullptr));
    }
    return xcb_connection_has_error(shared.connection) == 0;
}

void release() {
    if (shared.attached) xcb_shm_detach(shared.connection, shared.segment);
    if (shared.pixels != nullptr) shmdt(shared.pixels);
    shared.attached = false;
    shared.pixels = nullptr;
    shared.w = shared.h = 0;
}

// Memory of w x h pixels, shared with the server, which may only read it. It is marked for removal
// as soon as the server holds it, so nothing outlives the two of us whatever way this process ends.
bool makepixels(int w, int h) {
    const int id = shmget(IPC_PRIVATE, static_cast<std::size_t>(w) * h * 4, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    shared.pixels = static_cast<std::uint32_t*>(at);
    shared.segment = xcb_generate_id(shared.connection);
    xcb_generic_error_t* error = xcb_request_check(
        shared.connection, xcb_shm_attach_checked(shared.connection, shared.segment,
                                                  static_cast<std::uint32_t>(id), 1));
    shmctl(id, IPC_RMID, nullptr);
    shared.attached = error == nullptr;
    std::free(error);
    if (!shared.attached) {
        release();
        return false;
    }
    shared.w = w;
    shared.h = h;
    return true;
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
    // A request of an extension the server lacks would close the connection.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (extension == nullptr || !extension->present) return false;
    const xcb_window_t id = static_cast<xcb_window_t>(info.info.x11.window);
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    const bool usable = version != nullptr && attributes != nullptr && geometry != nullptr &&
                        plainpixels(c, attributes->visual, geometry->depth);
    const std::uint8_t depth = geometry != nullptr ? geometry->depth : 0;
    std::free(version);
    std::free(attributes);
    std::free(geometry);
    if (!usable) return false;
    shared.connection = c;
    shared.window = id;
    shared.depth = depth;
    shared.gc = xcb_generate_id(c);
    xcb_create_gc(c, shared.gc, id, 0, nullptr);
    // A server that cannot reach this process's memory refuses the attach: found out here, once.
    if (!makepixels(1, 1)) {
        close();
        return false;
    }
    return true;
}

bool active() { return shared.connection != nullptr; }

std::uint32_t* pixels(int w, int h, int& pitch, bool& fresh) {
    if (!active()) return nullptr;
    if (!settled()) {  // the connection is broken: nothing more goes through it
        close();
        return nullptr;
    }
    fresh = w != shared.w || h != shared.h;
    if (fresh) {
        release();
        if (!makepixels(w, h)) {
            close();
            return nullptr;
        }
    }
    pitch = w * 4;
    return shared.pixels;
}

void put(int left, int top, int right, int bottom) {
    if (!active() || left >= right || top >= bottom) return;
    xcb_shm_put_image(shared.connection, shared.window, shared.gc,
                      static_cast<std::uint16_t>(shared.w), static_cast<std::uint16_t>(shared.h),
                      static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                      static_cast<std::uint16_t>(right - left),
                      static_cast<std::uint16_t>(bottom - top), static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), shared.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      shared.segment, 0);
    shared.done = xcb_get_input_focus(shared.connection);
    shared.outstanding = true;
    xcb_flush(shared.connection);
}

void close() {
    if (!active()) return;
    if (settled()) {
        release();
        xcb_free_gc(shared.connection, shared.gc);
        xcb_flush(shared.connection);
    } else if (shared.pixels != nullptr) {
        shmdt(shared.pixels);
    }
    shared = Shared{};
}

}  // namespace xshm
