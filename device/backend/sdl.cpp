// The SDL window backend: shows the screen scaled by whole pixels where it can, letterboxed to
// 4:3, and reports what happens to the window as window events: its keys as console codes, its
// pointer in screen pixels. Alt+Enter (fullscreen), Print Screen and Scroll Lock (save the
// picture) belong to the window and reach no program.
//
// With a GPU the picture goes through SDL's accelerated renderer, which waits for vsync. Without
// one the picture is scaled straight into the window's own pixels, and only the rows that changed
// since the last picture are written and sent.
#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "backend/backend.h"
#include "backend/foreign.h"
#include "backend/keymap.h"
#include "backend/lostdisplay.h"
#include "backend/schedule.h"
#include "backend/xshm.h"
#include "device/window.h"
#include "raster/scale.h"

namespace {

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
    std::int64_t refresh_period_ns = 16666667;
    std::int64_t deadline_ns = 0;   // when the last picture was due, on the monotonic clock
    bool vsync = false;             // the renderer's present waits for the display's refresh
    std::int64_t full_look_ns = 0;  // when SDL last looked at the window system's events itself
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
        sdl.refresh_period_ns = 1000000000 / mode.refresh_rate;
}

std::int64_t monotonicns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Sleeps until the monotonic clock reads `when`: an absolute sleep, so that a late wake-up moves
// no later deadline. A signal cuts it short, to be answered at once.
void sleepuntil(std::int64_t when) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(when / 1000000000);
    until.tv_nsec = static_cast<long>(when % 1000000000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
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

// Straight into the X window's pixels, which the program puts on it itself: the same rule as the
// window's surface, without waiting for the server each frame. Nothing is shown when they cannot
// be had (the connection is broken, and the next look at the window's events says so).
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

// While the display opens, a window-system call may wait for good on a display that went away: a
// compositor killed as it accepted the connection leaves a socket that never reports its end. So
// for as long as the opening lasts, a second break signal ends the program at once and a first
// one a second later if the opening has not finished by then; and after a second of opening, a
// display whose socket takes no connections any more is a lost display. Nothing is written to
// any file before the display is open, so such an end loses nothing.
namespace opening {

constexpr int break_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::int64_t grace_ns = 1000000000;
constexpr auto look_every = std::chrono::milliseconds(250);

struct sigaction previous[std::size(break_signals)];
bool wrapped[std::size(break_signals)] = {};
std::atomic<int> signals{0};
std::atomic<std::int64_t> first_signal_ns{0};
char message[160];
std::size_t message_size = 0;

enum class DisplayKind { unknown, x11, wayland };
std::atomic<DisplayKind> kind{DisplayKind::unknown};
std::string x11_socket, wayland_socket;  // set before the watch starts, read only after

std::mutex mutex;
std::condition_variable finished_changed;
bool finished = false;
std::thread watcher;

[[noreturn]] void endinterrupted() {
    (void)!write(STDERR_FILENO, message, message_size);
    _exit(EXIT_SUCCESS);
}

// The program's own handler notes the signal; a second one during the opening ends it here.
extern "C" void onsignal(int number) {
    for (std::size_t i = 0; i < std::size(break_signals); ++i)
        if (break_signals[i] == number && wrapped[i]) previous[i].sa_handler(number);
    if (signals.fetch_add(1) >= 1) endinterrupted();
    first_signal_ns = monotonicns();
}

// Whether something still accepts connections on the local socket `path` (a name in the
// abstract namespace when `abstract`).
bool listening(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) return true;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // A name in the file system ends in its NUL; an abstract one is as long as its bytes.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), size);
    const int error = errno;
    ::close(fd);
    return result == 0 || (error != ECONNREFUSED && error != ENOENT);
}

bool x11gone() {
    return !x11_socket.empty() && !listening(x11_socket, false) && !listening(x11_socket, true);
}

bool waylandgone() { return !wayland_socket.empty() && !listening(wayland_socket, false); }

// The display the opening talks to is gone: its server no longer listens. Before SDL has chosen
// its driver, only when every display it could have chosen is gone.
bool displaygone() {
    switch (kind.load()) {
        case DisplayKind::x11:
            return x11gone();
        case DisplayKind::wayland:
            return waylandgone();
        default:
            return (x11gone() || x11_socket.empty()) && (waylandgone() || wayland_socket.empty()) &&
                   !(x11_socket.empty() && wayland_socket.empty());
    }
}

void watch(std::int64_t started_ns) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished_changed.wait_for(lock, look_every, [] { return finished; })) {
        const std::int64_t now = monotonicns();
        const std::int64_t signalled = first_signal_ns.load();
        if (signalled != 0 && now - signalled >= grace_ns) endinterrupted();
        if (now - started_ns >= grace_ns && displaygone()) {
            if (on_display_lost != nullptr) on_display_lost();
            _exit(display_lost_status);
        }
    }
}

// The socket of an X display on this machine (":N", ":N.S", "unix:N"), else empty.
std::string x11socketpath() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr) return {};
    std::string display = name;
    if (display.starts_with("unix:")) display.erase(0, 4);
    if (!display.starts_with(":")) return {};
    const std::string number = display.substr(1, display.find('.') - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
    return "/tmp/.X11-unix/X" + number;
}

std::string waylandsocketpath() {
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return {};  // handed over: no name to look at
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string display = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    if (display.starts_with("/")) return display;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/' ? std::string(runtime) + "/" + display
                                                   : std::string();
}

void begin(const char* title, bool x11_only) {
    std::snprintf(message, sizeof message, "%s: interrupted while the display was opening\n",
                  title);
    message_size = std::strlen(message);
    signals = 0;
    first_signal_ns = 0;
    kind = DisplayKind::unknown;
    x11_socket = x11socketpath();
    wayland_socket = x11_only ? std::string() : waylandsocketpath();
    for (std::size_t i = 0; i < std::size(break_signals); ++i) {
        sigaction(break_signals[i], nullptr, &previous[i]);
        // Only a handler of the program's own is wrapped: an ignored signal stays ignored, and
        // one left to end the program ends it at once.
        const bool handled = (previous[i].sa_flags & SA_SIGINFO) == 0 &&
                             previous[i].sa_handler != SIG_DFL && previous[i].sa_handler != SIG_IGN;
        wrapped[i] = handled;
        if (!handled) continue;
        struct sigaction action = previous[i];
        action.sa_handler = onsignal;
        sigaction(break_signals[i], &action, nullptr);
    }
    finished = false;
    // Without a thread to spare the opening goes unwatched: the second signal still ends it.
    try {
        watcher = std::thread(watch, monotonicns());
    } catch (const std::system_error&) {
    }
}

// SDL has chosen its driver: the watch looks at that display's socket.
void driverchosen() {
    if (ondriver("x11")) kind = DisplayKind::x11;
    if (ondriver("wayland")) kind = DisplayKind::wayland;
}

void end() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    finished_changed.notify_all();
    if (watcher.joinable()) watcher.join();
    for (std::size_t i = 0; i < std::size(break_signals); ++i)
        if (wrapped[i]) sigaction(break_signals[i], &previous[i], nullptr);
    // A signal that came during the opening has reached the program's own handler already.
}

}  // namespace opening

// Opens the display and the window, and shows the window.
bool openwindow(const char* title, bool x11_only) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the device handles the break signals
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const bool foreign = foreignwindowwanted();  // another's window: never sized, shown or raised
    if (x11_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // Xlib's own handler of a broken connection prints its complaint and ends the process with
    // status 1: this one is in place before SDL opens the display.
    catchlostdisplay(on_display_lost);
    // A compositor that goes away while SDL starts on it can crash SDL: one that is there but
    // does not answer is found out first. A connection handed over (WAYLAND_SOCKET) can be
    // used once only, and is left to SDL.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!x11_only && std::getenv("WAYLAND_SOCKET") == nullptr &&
        (driver == nullptr || std::strstr(driver, "wayland") != nullptr) && !waylandanswers()) {
        if (on_display_lost != nullptr) on_display_lost();
        _exit(display_lost_status);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    opening::driverchosen();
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
        backend::close();
        return false;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && !std::strcmp(driver, "x11"))
        catchlostdisplay(on_display_lost);
    sdl.renderer = foreign ? nullptr : makerenderer();
    sdl.use_surface = sdl.renderer == nullptr;
    if (sdl.use_surface) {
        // An X window, the program's own or another's, is given its pixels by the program itself;
        // a window elsewhere, through SDL's surface.
        // Another's window of pixels the program cannot write is refused rather than left to
        // SDL's surface, whose shared memory any local user could read and paint.
        const bool taken = xshm::open(sdl.window);
        if (!taken && foreign) foreignwindowvanished(sdl.window);  // gone: the program quits
        if (!taken && (foreign || SDL_GetWindowSurface(sdl.window) == nullptr)) {
            backend::close();
            return false;
        }
    } else {
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
        if (sdl.texture == nullptr) {
            backend::close();
            return false;
        }
        SDL_RendererInfo info;
        const bool known = SDL_GetRendererInfo(sdl.renderer, &info) == 0;
        sdl.clear_every_frame = !known || (info.flags & SDL_RENDERER_SOFTWARE) == 0;
        sdl.vsync = known && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        SDL_RenderSetLogicalSize(sdl.renderer, screen_width, screen_height);  // 4:3, black bars
    }
    if (!foreign) {
        SDL_SetWindowMinimumSize(sdl.window, screen_width / 4, screen_height / 4);
        sizewindow();
        SDL_ShowWindow(sdl.window);
        SDL_RaiseWindow(sdl.window);
    }
    readrefreshrate();
    sdl.deadline_ns = monotonicns();
    return true;
}

}  // namespace

namespace backend {

// A foreign window that went while it was taken up asks the program to quit, as it does later.
bool open(const char* title, EventQueue& queue) {
    const bool x11_only = foreignwindowwanted() || !waylandreachable();
    opening::begin(title, x11_only);
    const bool opened = openwindow(title, x11_only);
    opening::end();
    if (!opened && foreignwindowgone()) post(queue, WindowEventKind::quit);
    return opened;
}

void show(const Screen& screen, const Screen* previous, const ScreenArea& differs) {
    if (foreignwindowgone()) return;
    if (previous == nullptr) sdl.bars_unpainted = true;
    if (xshm::active()) {
        showshared(screen, previous, differs);
    } else if (sdl.use_surface) {
        showonsurface(screen, previous, differs);
    } else {
        showrendered(screen, previous, differs);
    }
}

// With vsync the present itself has waited for the refresh, and its moment is the schedule's.
// Without it (or when the window is hidden and the driver stops waiting) the clock keeps the
// schedule: each deadline is the last one plus the period.
void pace() {
    const std::int64_t now = monotonicns();
    const std::int64_t period = sdl.refresh_period_ns;
    if (sdl.vsync && now >= sdl.deadline_ns + period - period / 5) {
        sdl.deadline_ns = now;
        return;
    }
    sdl.deadline_ns = nextdeadline(sdl.deadline_ns, now, period);
    if (sdl.deadline_ns > now) sleepuntil(sdl.deadline_ns);
}

// SDL's own look at the window system's events is a tenth of the time of a program that polls
// every frame: on X it reads the socket twice and goes through all of SDL's event machinery. So a
// look that does not wait is skipped while nothing came from the server, and only what SDL queued
// itself is taken; a full look is still made at least every full_look_ns, for what SDL does on a
// clock of its own (focus changes it applies a moment after the server's event, the screen saver
// held off).
void pump(EventQueue& queue, int timeout_ms) {
    SDL_Event event;
    if (timeout_ms > 0 && SDL_WaitEventTimeout(&event, timeout_ms)) handle(queue, event);
    const std::int64_t now = monotonicns();
    constexpr std::int64_t full_look_ns = 100000000;
    if (timeout_ms <= 0 && now - sdl.full_look_ns < full_look_ns && !xshm::eventswaiting()) {
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            handle(queue, event);
    } else {
        sdl.full_look_ns = now;
        while (SDL_PollEvent(&event))
            handle(queue, event);
    }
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
