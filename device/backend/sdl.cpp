// The SDL window backend: shows the screen scaled by whole pixels where it can, letterboxed to
// 4:3, and reports what happens to the window as window events: its keys as console codes, its
// pointer in screen pixels. Alt+Enter (fullscreen), Print Screen and Scroll Lock (save the
// picture) belong to the window and reach no program.
//
// With a GPU the picture goes through SDL's accelerated renderer, which waits for vsync. Without
// one the picture is scaled straight into the window's own pixels, and only the rows that changed
// since the last picture are written and sent.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "backend/backend.h"
#include "backend/foreign.h"
#include "backend/keymap.h"
#include "backend/lostdisplay.h"
#include "backend/xshm.h"
#include "raster/scale.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Cursor* crosshair = nullptr;
    // Without a renderer: the window's surface, and its picture area, as last seen.
    bool use_surface = false;
    SDL_Surface* last_surface = nullptr;
    int last_w = 0, last_h = 0;
    std::vector<Uint32> converted;  // for a surface not in 0xXXRRGGBB pixels, or the texture
    Clock::duration refresh_period = std::chrono::microseconds(16667);
    Clock::time_point last_shown;
    // The black bars around the picture need painting only when the window's surface is new; a
    // GL renderer's buffers are new every frame, the software renderer's only after a resize.
    bool clear_every_frame = true;
    bool bars_unpainted = true;

    KeyTranslator translator;
    bool left_held = false, right_held = false, middle_held = false;
    // SDL keeps the pointer relative to the window as it was at the last motion: once the window
    // changes under a still pointer, that is wrong until the pointer moves.
    bool pointer_stale = false;
    // The Enter of Alt+Enter: its release, and any text the press makes, are the window's too.
    bool enter_taken = false;
    SDL_Rect windowed = {};  // the window's place before it went to the full screen
};

Window sdl;
void (*on_display_lost)() = nullptr;  // named by the core, kept from one opening to the next

// SDL quietly falls back to an invisible window when it finds no display; that counts as no
// display unless the user asked for such a driver.
bool realdisplay() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 &&
           std::strcmp(driver, "dummy") != 0;
}

// Wayland's library finds its compositor through XDG_RUNTIME_DIR, and without an absolute one only
// complains on stderr before failing; then X11 is the one driver worth trying. A driver the user
// names stands.
bool waylandreachable() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr || std::getenv("WAYLAND_SOCKET") != nullptr)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return (runtime != nullptr && runtime[0] == '/') || (name != nullptr && name[0] == '/');
}

// A GL renderer that runs on the CPU costs ten times SDL's own software path for this job.
bool softwaregl(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getstring = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getstring == nullptr) return false;
    const auto* name = reinterpret_cast<const char*>(getstring(0x1F01));  // GL_RENDERER
    return name != nullptr && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                               std::strstr(name, "Software"));
}

// A GPU shows as a DRM render node. Without one GL is drawn by the CPU, and merely finding that
// out loads a software driver of some 70 MB and its threads, so the question is settled before
// any GL is touched. SLOVA_GL=1 or SLOVA_GL=0 settles it instead ("forced").
bool wantgl(bool& forced) {
    const char* choice = std::getenv("SLOVA_GL");
    forced = choice != nullptr && *choice != '\0';
    if (forced) return std::strcmp(choice, "0") != 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

bool ondriver(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

// An accelerated renderer, or none when the window's surface will do better.
SDL_Renderer* makerenderer() {
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr)  // the user's choice stands
        return SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    // A Wayland window has no pixels of its own (its surface would be a renderer's texture
    // after all), so there the renderer is kept even when it draws on the CPU.
    if (ondriver("wayland")) return SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    bool forced = false;
    if (wantgl(forced)) {
        SDL_Renderer* r = SDL_CreateRenderer(sdl.window, -1,
                                             SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // A render node whose GL still runs on the CPU (a virtual GPU without 3D) is no GPU.
        if (r != nullptr && (forced || !softwaregl(r))) return r;
        if (r != nullptr) SDL_DestroyRenderer(r);
    }
    // Without this the window's surface goes through GL after all.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return nullptr;
}

// The window's size in real pixels, and in the points its events are given in.
void windowsizes(int& pixels_w, int& pixels_h, int& points_w, int& points_h) {
    SDL_GetWindowSize(sdl.window, &points_w, &points_h);
    if (sdl.use_surface) {
        SDL_GetWindowSizeInPixels(sdl.window, &pixels_w, &pixels_h);
    } else {
        SDL_GetRendererOutputSize(sdl.renderer, &pixels_w, &pixels_h);
    }
}

// A window point as a screen pixel. The renderer has already turned event coordinates into
// screen pixels; `from_event` says the point came from one.
void screenpixel(int wx, int wy, bool from_event, int& sx, int& sy) {
    if (!sdl.use_surface) {
        if (from_event) {
            sx = wx;
            sy = wy;
            return;
        }
        float lx = 0, ly = 0;
        SDL_RenderWindowToLogical(sdl.renderer, wx, wy, &lx, &ly);
        sx = static_cast<int>(std::floor(lx));
        sy = static_cast<int>(std::floor(ly));
        return;
    }
    int pixels_w = 0, pixels_h = 0, points_w = 0, points_h = 0;
    windowsizes(pixels_w, pixels_h, points_w, points_h);
    const Letterbox box = letterbox(pixels_w, pixels_h);
    const long long px = points_w > 0 ? static_cast<long long>(wx) * pixels_w / points_w : wx;
    const long long py = points_h > 0 ? static_cast<long long>(wy) * pixels_h / points_h : wy;
    sx = screencolumn(box, static_cast<int>(px));
    sy = screenrow(box, static_cast<int>(py));
}

// The window opens at the largest whole multiple of 640x480 that fits the desktop, counted in
// the display's own pixels so that a HiDPI screen gets a crisp picture too.
void sizewindow() {
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(sdl.window);
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl.window, &top, &left, &bottom, &right);
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    windowsizes(pixels_w, pixels_h, points_w, points_h);
    const double ratio = points_w > 0 ? static_cast<double>(pixels_w) / points_w : 1.0;
    const int fit_w = static_cast<int>((usable.w - left - right) * ratio) / screen_width;
    const int fit_h = static_cast<int>((usable.h - top - bottom) * ratio) / screen_height;
    const int multiple = std::max(1, std::min(fit_w, fit_h));
    SDL_SetWindowSize(sdl.window, static_cast<int>(screen_width * multiple / ratio),
                      static_cast<int>(screen_height * multiple / ratio));
    SDL_SetWindowPosition(sdl.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void readrefreshrate() {
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(sdl.window, &mode) == 0 && mode.refresh_rate > 0)
        sdl.refresh_period = std::chrono::microseconds(1000000 / mode.refresh_rate);
}

KeyPress keypress(const SDL_Keysym& key) {
    KeyPress press;
    press.usage = key.scancode;
    if (key.sym > 0 && key.sym < 0x110000 && (key.sym & SDLK_SCANCODE_MASK) == 0)
        press.label = static_cast<char32_t>(key.sym);
    press.shift = (key.mod & KMOD_SHIFT) != 0;
    press.ctrl = (key.mod & KMOD_CTRL) != 0;
    press.altgr = (key.mod & KMOD_MODE) != 0;
    press.alt = !press.altgr && (key.mod & KMOD_ALT) != 0;
    press.numlock = (key.mod & KMOD_NUM) != 0;
    return press;
}

// Where the pointer is now, in screen pixels, asked of the window system.
void readpointer(EventQueue& queue) {
    if (SDL_GetMouseFocus() != sdl.window) return;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(sdl.window, &wx, &wy);
    int sx = 0, sy = 0;
    screenpixel(gx - wx, gy - wy, false, sx, sy);
    postpointer(queue, sx, sy);
}

// Fullscreen at the desktop's own resolution: no mode change, and the picture is letterboxed
// as in any window. Leaving it puts the window back where it was, at the size it had; not every
// window manager does that by itself.
void togglefullscreen(EventQueue& queue) {
    SDL_Rect& windowed = sdl.windowed;
    if ((SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_GetWindowPosition(sdl.window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(sdl.window, &windowed.w, &windowed.h);
        SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(sdl.window, 0);
        SDL_SetWindowSize(sdl.window, windowed.w, windowed.h);
        SDL_SetWindowPosition(sdl.window, windowed.x, windowed.y);
    }
    post(queue, WindowEventKind::fullscreen_toggled);
    sdl.pointer_stale = true;
}

// Print Screen, and Scroll Lock for desktops that take Print Screen for themselves: neither is a
// keystroke on the console, so taking them changes nothing the programs could see.
bool savekey(const SDL_Keysym& key) {
    return key.scancode == SDL_SCANCODE_PRINTSCREEN || key.scancode == SDL_SCANCODE_SCROLLLOCK;
}

bool altenter(const SDL_Keysym& key) {
    return key.scancode == SDL_SCANCODE_RETURN && (key.mod & KMOD_ALT) != 0 &&
           (key.mod & (KMOD_CTRL | KMOD_MODE)) == 0;
}

void setbutton(EventQueue& queue, Uint8 button, bool held) {
    if (button == SDL_BUTTON_LEFT) sdl.left_held = held;
    if (button == SDL_BUTTON_RIGHT) sdl.right_held = held;
    if (button == SDL_BUTTON_MIDDLE) sdl.middle_held = held;
    postbuttons(queue, sdl.left_held, sdl.right_held, sdl.middle_held);
}

void handlekeydown(EventQueue& queue, const SDL_KeyboardEvent& key) {
    // A held Enter whose press was taken goes on repeating for the window only.
    if (sdl.enter_taken && key.repeat && key.keysym.scancode == SDL_SCANCODE_RETURN) return;
    sdl.enter_taken = false;
    if (altenter(key.keysym)) {
        if (!key.repeat) togglefullscreen(queue);
        sdl.enter_taken = true;
        sdl.translator.alt_digits = -1;  // any other key breaks off an Alt+keypad code
        return;
    }
    if (savekey(key.keysym)) {
        if (!key.repeat) post(queue, WindowEventKind::save_picture);
        return;
    }
    Keystroke keystroke;
    switch (keydown(sdl.translator, keypress(key.keysym), keystroke)) {
        case KeyMeaning::keystroke:
            postkeystroke(queue, keystroke);
            break;
        case KeyMeaning::brk:
            post(queue, WindowEventKind::quit);
            break;
        default:
            break;
    }
}

void handle(EventQueue& queue, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // SDL reports a broken Wayland connection as a quit: it is a lost display, as on X11.
            if (on_display_lost != nullptr && waylandbroken(sdl.window)) on_display_lost();
            post(queue, WindowEventKind::quit);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    post(queue, WindowEventKind::quit);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    post(queue, WindowEventKind::reshow);
                    [[fallthrough]];
                case SDL_WINDOWEVENT_MOVED:
                    sdl.pointer_stale = true;
                    readpointer(queue);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    post(queue, WindowEventKind::reshow);
                    break;
                default:
                    break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:  // the texture may have lost its pixels: all of them again
            post(queue, WindowEventKind::reshow);
            break;
        case SDL_KEYDOWN:
            handlekeydown(queue, event.key);
            break;
        case SDL_KEYUP: {
            if (sdl.enter_taken && event.key.keysym.scancode == SDL_SCANCODE_RETURN) {
                sdl.enter_taken = false;
                break;
            }
            Keystroke keystroke;
            if (keyup(sdl.translator, event.key.keysym.scancode, keystroke))
                postkeystroke(queue, keystroke);
            break;
        }
        case SDL_TEXTINPUT:
            if (sdl.enter_taken && (std::strcmp(event.text.text, "\r") == 0 ||
                                    std::strcmp(event.text.text, "\n") == 0))
                break;
            textinput(sdl.translator, event.text.text,
                      [&](const Keystroke& keystroke) { postkeystroke(queue, keystroke); });
            break;
        case SDL_MOUSEMOTION: {
            int sx = 0, sy = 0;
            screenpixel(event.motion.x, event.motion.y, true, sx, sy);
            postpointer(queue, sx, sy);
            sdl.pointer_stale = false;
            break;
        }
        case SDL_SYSWMEVENT:
            noteforeignevent(event);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (sdl.pointer_stale) {
                readpointer(queue);
            } else {
                int sx = 0, sy = 0;
                screenpixel(event.button.x, event.button.y, true, sx, sy);
                postpointer(queue, sx, sy);
            }
            setbutton(queue, event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        default:
            break;
    }
}

// Straight into the window's pixels: everything when the surface is new or lost its picture,
// else the rectangle that differs from the last picture shown.
void showonsurface(const Screen& screen, const Screen* previous, const ScreenArea& differs) {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    if (surface == nullptr) return;
    const bool whole = sdl.bars_unpainted || surface != sdl.last_surface ||
                       surface->w != sdl.last_w || surface->h != sdl.last_h;
    const Letterbox box = letterbox(surface->w, surface->h);
    const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                        surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    WindowRect changed;
    if (direct) {
        changed = scalepicture(screen, whole ? nullptr : previous,
                               static_cast<std::uint32_t*>(surface->pixels), surface->pitch, box,
                               differs);
    } else {
        // Scaled into a buffer of the surface's size, then the rectangle written converted.
        std::vector<Uint32>& converted = sdl.converted;
        converted.resize(static_cast<std::size_t>(surface->w) * surface->h);
        changed = scalepicture(screen, whole ? nullptr : previous, converted.data(), surface->w * 4,
                               box, differs);
        if (!changed.empty())
            SDL_ConvertPixels(
                changed.right - changed.left, changed.bottom - changed.top,
                SDL_PIXELFORMAT_ARGB8888,
                converted.data() + static_cast<std::size_t>(changed.top) * surface->w +
                    changed.left,
                surface->w * 4, surface->format->format,
                static_cast<Uint8*>(surface->pixels) +
                    static_cast<std::size_t>(changed.top) * surface->pitch +
                    static_cast<std::size_t>(changed.left) * surface->format->BytesPerPixel,
                surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    sdl.last_surface = surface;
    sdl.last_w = surface->w;
    sdl.last_h = surface->h;
    sdl.bars_unpainted = false;
    if (whole) {
        SDL_UpdateWindowSurface(sdl.window);
        return;
    }
    // Only what changed is sent, in one update: the window system never shows half of a frame.
    const SDL_Rect rect = {changed.left, changed.top, changed.right - changed.left,
                           changed.bottom - changed.top};
    if (!changed.empty()) SDL_UpdateWindowSurfaceRects(sdl.window, &rect, 1);
}

// Straight into the pixels shared with the X server: the same rule as the window's surface,
// without waiting for the server each frame. False when they cannot be had.
bool showshared(const Screen& screen, const Screen* previous, const ScreenArea& differs) {
    int w = 0, h = 0, pitch = 0;
    bool fresh = false;
    SDL_GetWindowSizeInPixels(sdl.window, &w, &h);
    std::uint32_t* pixels = xshm::pixels(w, h, pitch, fresh);
    if (pixels == nullptr) return false;
    const bool whole = sdl.bars_unpainted || fresh;
    if (whole) std::fill(pixels, pixels + static_cast<std::size_t>(w) * h, 0xFF000000u);
    const WindowRect changed =
        scalepicture(screen, whole ? nullptr : previous, pixels, pitch, letterbox(w, h), differs);
    sdl.bars_unpainted = false;
    if (whole) {
        xshm::put(0, 0, w, h);
    } else {
        xshm::put(changed.left, changed.top, changed.right, changed.bottom);
    }
    return true;
}

// Through the renderer: the texture is given only the rectangle that differs from the last
// picture (all of it when the texture is new or lost its pixels), then drawn over the window.
void showrendered(const Screen& screen, const Screen* previous, const ScreenArea& differs) {
    std::vector<Uint32>& pixels = sdl.converted;  // the texture's pixels as last given
    const bool whole = previous == nullptr || pixels.empty();
    pixels.resize(static_cast<std::size_t>(screen_width) * screen_height);
    const WindowRect changed =
        scalepicture(screen, whole ? nullptr : previous, pixels.data(), screen_width * 4,
                     Letterbox{0, 0, screen_width, screen_height}, differs);
    if (!changed.empty()) {
        const SDL_Rect rect = {changed.left, changed.top, changed.right - changed.left,
                               changed.bottom - changed.top};
        SDL_UpdateTexture(
            sdl.texture, &rect,
            pixels.data() + static_cast<std::size_t>(changed.top) * screen_width + changed.left,
            screen_width * 4);
    }
    if (sdl.clear_every_frame || sdl.bars_unpainted) {
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);
        sdl.bars_unpainted = false;
    }
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
}

}  // namespace

namespace backend {

namespace {

bool openwindow(const char* title) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the device handles the break signals
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const bool foreign = foreignwindowwanted();  // another's window: never sized, shown or raised
    if (foreign || !waylandreachable()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    if (!realdisplay()) {
        SDL_Quit();
        return false;
    }
    sdl = Window{};
    sdl.window = foreign ? openforeignwindow(title)
                         : SDL_CreateWindow(
                               title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen_width,
                               screen_height,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdl.window == nullptr) {
        close();
        return false;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && !std::strcmp(driver, "x11"))
        catchlostdisplay(on_display_lost);
    sdl.renderer = foreign ? nullptr : makerenderer();
    sdl.use_surface = sdl.renderer == nullptr;
    if (sdl.use_surface) {
        // A window of the program's own on a local X server is given its pixels through memory
        // shared with the server; any other, through SDL's surface.
        const bool shared = !foreign && xshm::open(sdl.window);
        if (!shared && SDL_GetWindowSurface(sdl.window) == nullptr) {
            close();
            return false;
        }
    } else {
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
        if (sdl.texture == nullptr) {
            close();
            return false;
        }
        SDL_RendererInfo info;
        sdl.clear_every_frame = SDL_GetRendererInfo(sdl.renderer, &info) != 0 ||
                                (info.flags & SDL_RENDERER_SOFTWARE) == 0;
        SDL_RenderSetLogicalSize(sdl.renderer, screen_width, screen_height);  // 4:3, black bars
    }
    if (!foreign) {
        SDL_SetWindowMinimumSize(sdl.window, screen_width / 4, screen_height / 4);
        sizewindow();
        SDL_ShowWindow(sdl.window);
        SDL_RaiseWindow(sdl.window);
    }
    readrefreshrate();
    sdl.last_shown = Clock::now();
    return true;
}

}  // namespace

// A foreign window that went while it was taken up asks the program to quit, as it does later.
bool open(const char* title, EventQueue& queue) {
    if (openwindow(title)) return true;
    if (foreignwindowgone()) post(queue, WindowEventKind::quit);
    return false;
}

void show(const Screen& screen, const Screen* previous, const ScreenArea& differs) {
    if (foreignwindowgone()) return;
    if (previous == nullptr) sdl.bars_unpainted = true;
    if (xshm::active() && showshared(screen, previous, differs)) return;
    if (sdl.use_surface) {
        showonsurface(screen, previous, differs);
    } else {
        showrendered(screen, previous, differs);
    }
}

// With vsync the present itself has waited for the refresh; without it (or when the window is
// hidden and the driver stops waiting) the clock keeps the pace.
void pace() {
    const Clock::time_point due = sdl.last_shown + sdl.refresh_period;
    Clock::time_point now = Clock::now();
    if (now < due - sdl.refresh_period / 5) {
        std::this_thread::sleep_until(due);
        now = Clock::now();
    }
    sdl.last_shown = now;
}

void pump(EventQueue& queue, int timeout_ms) {
    SDL_Event event;
    if (timeout_ms > 0 && SDL_WaitEventTimeout(&event, timeout_ms)) handle(queue, event);
    while (SDL_PollEvent(&event))
        handle(queue, event);
    if (foreignwindowgone()) post(queue, WindowEventKind::quit);
}

void cursorvisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void resetpointer(EventQueue& queue) {
    if (sdl.crosshair == nullptr)
        sdl.crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (sdl.crosshair != nullptr) SDL_SetCursor(sdl.crosshair);
    if (SDL_GetMouseFocus() != sdl.window) return;
    int x = 0, y = 0, sx = 0, sy = 0;
    SDL_GetMouseState(&x, &y);
    screenpixel(x, y, false, sx, sy);
    postpointer(queue, sx, sy);
}

void ondisplaylost(void (*lost)()) { on_display_lost = lost; }

void retitle(const char* title) {
    if (sdl.window != nullptr) SDL_SetWindowTitle(sdl.window, title);
}

void close() {
    if (sdl.crosshair != nullptr) SDL_FreeCursor(sdl.crosshair);
    xshm::close();
    if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer != nullptr) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window != nullptr) SDL_DestroyWindow(sdl.window);
    sdl.crosshair = nullptr;
    sdl.texture = nullptr;
    sdl.renderer = nullptr;
    sdl.window = nullptr;
    SDL_Quit();
}

}  // namespace backend
