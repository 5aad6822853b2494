// The SDL window backend: shows the screen scaled by whole pixels where it can, letterboxed to
// 4:3, and turns the window's keys and pointer into console codes and pointer state. Alt+Enter
// (fullscreen) and Print Screen (save the picture) belong to the window and reach no program.
//
// With a GPU the picture goes through SDL's accelerated renderer, which waits for vsync. Where
// GL would be drawn by the CPU, the picture is instead scaled straight into the window's own
// pixels, and only the rows that changed since the last picture are written and sent.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/backend.h"
#include "device/input.h"
#include "device/keymap.h"
#include "device/lostdisplay.h"
#include "device/scale.h"
#include "device/screenshot.h"

namespace {

using Clock = std::chrono::steady_clock;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
// Without a renderer: the window's surface, and its picture area, as last seen.
bool use_surface = false;
SDL_Surface* last_surface = nullptr;
int last_w = 0, last_h = 0;
std::vector<Uint32> converted;  // for a surface not in 0xXXRRGGBB pixels
SDL_Cursor* crosshair_cursor = nullptr;
KeyTranslator translator;
bool left_held = false, right_held = false, middle_held = false;
Clock::duration refresh_period = std::chrono::microseconds(16667);
Clock::time_point last_shown;
// The black bars around the picture need painting only when the window's surface is new; a GL
// renderer's buffers are new every frame, the software renderer's only after a resize.
bool clear_every_frame = true;
bool bars_unpainted = true;

std::string program;      // the window's title, also the name its pictures are saved under
bool shown_any = false;   // a picture has been shown since the window opened
bool reshow_due = false;  // the window lost or rescaled its picture and shows it again
// SDL keeps the pointer relative to the window as it was at the last motion: once the window
// changes under a still pointer, that is wrong until the pointer moves.
bool pointer_stale = false;
// The Enter of Alt+Enter: its release, and any text the press makes, are the window's too.
bool enter_taken = false;

// SDL quietly falls back to an invisible window when it finds no display; that counts as no
// display unless the user asked for such a driver.
bool realdisplay() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 &&
           std::strcmp(driver, "dummy") != 0;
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

// An accelerated renderer, or none when the window's surface will do better.
SDL_Renderer* makerenderer() {
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr)  // the user's choice stands
        return SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    SDL_Renderer* r =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (r != nullptr && !softwaregl(r)) return r;
    if (r != nullptr) SDL_DestroyRenderer(r);
    // Without this the window's surface goes through GL after all.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return nullptr;
}

// The window's size in real pixels, and in the points its events are given in.
void windowsizes(int& pixels_w, int& pixels_h, int& points_w, int& points_h) {
    SDL_GetWindowSize(window, &points_w, &points_h);
    if (use_surface) {
        SDL_GetWindowSizeInPixels(window, &pixels_w, &pixels_h);
    } else {
        SDL_GetRendererOutputSize(renderer, &pixels_w, &pixels_h);
    }
}

// A window point as a screen pixel. The renderer has already turned event coordinates into
// screen pixels; `from_event` says the point came from one.
void screenpixel(int wx, int wy, bool from_event, int& sx, int& sy) {
    if (!use_surface) {
        if (from_event) {
            sx = wx;
            sy = wy;
            return;
        }
        float lx = 0, ly = 0;
        SDL_RenderWindowToLogical(renderer, wx, wy, &lx, &ly);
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
    const int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
    windowsizes(pixels_w, pixels_h, points_w, points_h);
    const double ratio = points_w > 0 ? static_cast<double>(pixels_w) / points_w : 1.0;
    const int fit_w = static_cast<int>((usable.w - left - right) * ratio) / screen_width;
    const int fit_h = static_cast<int>((usable.h - top - bottom) * ratio) / screen_height;
    const int multiple = std::max(1, std::min(fit_w, fit_h));
    SDL_SetWindowSize(window, static_cast<int>(screen_width * multiple / ratio),
                      static_cast<int>(screen_height * multiple / ratio));
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void readrefreshrate() {
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
        refresh_period = std::chrono::microseconds(1000000 / mode.refresh_rate);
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
void readpointer() {
    if (SDL_GetMouseFocus() != window) return;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window, &wx, &wy);
    int sx = 0, sy = 0;
    screenpixel(gx - wx, gy - wy, false, sx, sy);
    setpointerposition(sx, sy);
}

// Fullscreen at the desktop's own resolution: no mode change, and the picture is letterboxed
// as in any window. Leaving it puts the window back where it was, at the size it had; not every
// window manager does that by itself.
void togglefullscreen() {
    static SDL_Rect windowed;
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(window, &windowed.w, &windowed.h);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, windowed.w, windowed.h);
        SDL_SetWindowPosition(window, windowed.x, windowed.y);
    }
    reshow_due = true;
    pointer_stale = true;
}

void saveshown() {
    const std::string report = savescreenshot(program.c_str(), shownscreen());
    std::fprintf(stderr, "%s\n", report.c_str());
}

bool altenter(const SDL_Keysym& key) {
    return key.scancode == SDL_SCANCODE_RETURN && (key.mod & KMOD_ALT) != 0 &&
           (key.mod & (KMOD_CTRL | KMOD_MODE)) == 0;
}

void setbutton(Uint8 button, bool held) {
    if (button == SDL_BUTTON_LEFT) left_held = held;
    if (button == SDL_BUTTON_RIGHT) right_held = held;
    if (button == SDL_BUTTON_MIDDLE) middle_held = held;
    setpointerbuttons(left_held, right_held, middle_held);
}

void handle(const SDL_Event& event) {
    Keystroke stroke;
    switch (event.type) {
        case SDL_QUIT:
            requestquit();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    requestquit();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    reshow_due = true;
                    [[fallthrough]];
                case SDL_WINDOWEVENT_MOVED:
                    pointer_stale = true;
                    readpointer();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    reshow_due = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
            // A held Enter whose press was taken goes on repeating for the window only.
            if (enter_taken && event.key.repeat && event.key.keysym.scancode == SDL_SCANCODE_RETURN)
                break;
            enter_taken = false;
            if (altenter(event.key.keysym)) {
                if (!event.key.repeat) togglefullscreen();
                enter_taken = true;
                translator.alt_digits = -1;  // any other key breaks off an Alt+keypad code
                break;
            }
            if (event.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
                if (!event.key.repeat && shown_any) saveshown();
                break;
            }
            switch (keydown(translator, keypress(event.key.keysym), stroke)) {
                case KeyMeaning::keystroke:
                    pushkeystroke(stroke);
                    break;
                case KeyMeaning::brk:
                    requestquit();
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYUP:
            if (enter_taken && event.key.keysym.scancode == SDL_SCANCODE_RETURN) {
                enter_taken = false;
                break;
            }
            if (keyup(translator, event.key.keysym.scancode, stroke)) pushkeystroke(stroke);
            break;
        case SDL_TEXTINPUT:
            if (enter_taken && (std::strcmp(event.text.text, "\r") == 0 ||
                                std::strcmp(event.text.text, "\n") == 0))
                break;
            textinput(translator, event.text.text, pushkeystroke);
            break;
        case SDL_MOUSEMOTION: {
            int sx = 0, sy = 0;
            screenpixel(event.motion.x, event.motion.y, true, sx, sy);
            setpointerposition(sx, sy);
            pointer_stale = false;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (pointer_stale) {
                readpointer();
            } else {
                int sx = 0, sy = 0;
                screenpixel(event.button.x, event.button.y, true, sx, sy);
                setpointerposition(sx, sy);
            }
            setbutton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        default:
            break;
    }
}

}  // namespace

namespace backend {

bool open(const char* title) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the device handles the break signals
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    if (!realdisplay()) {
        SDL_Quit();
        return false;
    }
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen_width,
                              screen_height,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return false;
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && !std::strcmp(driver, "x11"))
        catchlostdisplay();
    renderer = makerenderer();
    use_surface = renderer == nullptr;
    last_surface = nullptr;
    if (use_surface) {
        if (SDL_GetWindowSurface(window) == nullptr) {
            close();
            return false;
        }
    } else {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    screen_width, screen_height);
        if (texture == nullptr) {
            close();
            return false;
        }
        SDL_RendererInfo info;
        clear_every_frame =
            SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) == 0;
        SDL_RenderSetLogicalSize(renderer, screen_width, screen_height);  // 4:3 with black bars
    }
    bars_unpainted = true;
    SDL_SetWindowMinimumSize(window, screen_width / 4, screen_height / 4);
    sizewindow();
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    readrefreshrate();
    translator = KeyTranslator{};
    left_held = right_held = middle_held = false;
    program = title;
    shown_any = reshow_due = pointer_stale = enter_taken = false;
    last_shown = Clock::now();
    return true;
}

namespace {

// Straight into the window's pixels: everything when the surface is new or lost its picture,
// else the rows that differ from the last picture shown.
void showonsurface(const Screen& screen, const Screen& previous) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    const bool whole = bars_unpainted || !shown_any || surface != last_surface ||
                       surface->w != last_w || surface->h != last_h;
    const Letterbox box = letterbox(surface->w, surface->h);
    const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                        surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    RowSpan band;
    if (direct) {
        band = scalepicture(screen, whole ? nullptr : &previous,
                            static_cast<std::uint32_t*>(surface->pixels), surface->pitch, box);
    } else {
        // Scaled into a buffer of the surface's size, then the band written converted.
        converted.resize(static_cast<std::size_t>(surface->w) * surface->h);
        band = scalepicture(screen, whole ? nullptr : &previous, converted.data(), surface->w * 4,
                            box);
        if (band.bottom > band.top)
            SDL_ConvertPixels(surface->w, band.bottom - band.top, SDL_PIXELFORMAT_ARGB8888,
                              converted.data() + static_cast<std::size_t>(band.top) * surface->w,
                              surface->w * 4, surface->format->format,
                              static_cast<Uint8*>(surface->pixels) +
                                  static_cast<std::size_t>(band.top) * surface->pitch,
                              surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    last_surface = surface;
    last_w = surface->w;
    last_h = surface->h;
    bars_unpainted = false;
    if (whole) {
        SDL_UpdateWindowSurface(window);
        return;
    }
    // One update for the whole band: the window system never shows half of a frame.
    const SDL_Rect rect = {box.x, band.top, box.w, band.bottom - band.top};
    if (band.bottom > band.top) SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

void showrendered(const Screen& screen) {
    Uint32 colours[256];
    for (int i = 0; i < 256; ++i) {
        const Rgb6& c = screen.palette[i];
        colours[i] =
            0xFF000000u | Uint32{expand6(c.r)} << 16 | Uint32{expand6(c.g)} << 8 | expand6(c.b);
    }
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &target, &pitch) == 0) {
        for (int y = 0; y < screen_height; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target) + y * pitch);
            const std::uint8_t* source = screen.pixels[y];
            for (int x = 0; x < screen_width; ++x)
                row[x] = colours[source[x]];
        }
        SDL_UnlockTexture(texture);
    }
    if (clear_every_frame || bars_unpainted) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        bars_unpainted = false;
    }
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

}  // namespace

void show(const Screen& screen, const Screen& previous) {
    if (use_surface) {
        showonsurface(screen, previous);
    } else {
        showrendered(screen);
    }
    shown_any = true;
    reshow_due = false;
}

// With vsync the present itself has waited for the refresh; without it (or when the window is
// hidden and the driver stops waiting) the clock keeps the pace.
void pace() {
    const Clock::time_point due = last_shown + refresh_period;
    Clock::time_point now = Clock::now();
    if (now < due - refresh_period / 5) {
        std::this_thread::sleep_until(due);
        now = Clock::now();
    }
    last_shown = now;
}

// A program that draws nothing new is not shown again by the device, so a window that lost or
// rescaled its picture shows the last one here.
void pump(int timeout_ms) {
    SDL_Event event;
    if (timeout_ms > 0 && SDL_WaitEventTimeout(&event, timeout_ms)) handle(event);
    while (SDL_PollEvent(&event))
        handle(event);
    if (reshow_due && shown_any) {
        bars_unpainted = true;
        show(shownscreen(), shownscreen());
    }
}

void cursorvisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void resetpointer() {
    if (crosshair_cursor == nullptr)
        crosshair_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (crosshair_cursor != nullptr) SDL_SetCursor(crosshair_cursor);
    if (SDL_GetMouseFocus() != window) return;
    int x = 0, y = 0, sx = 0, sy = 0;
    SDL_GetMouseState(&x, &y);
    screenpixel(x, y, false, sx, sy);
    setpointerposition(sx, sy);
}

void retitle(const char* title) {
    if (window != nullptr) SDL_SetWindowTitle(window, title);
}

void close() {
    if (crosshair_cursor != nullptr) SDL_FreeCursor(crosshair_cursor);
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    crosshair_cursor = nullptr;
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
}

}  // namespace backend
