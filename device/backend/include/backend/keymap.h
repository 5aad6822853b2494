// Translation of window-system key events into the PC console's key codes: ordinary keys give
// one code, extended keys two (0, then the key's code). Keys are named by position with USB HID
// usage IDs, which is what the window layer reports as its scan codes; printable characters
// come from the window's text input, so they follow the user's layout.
//
// No window-system header is needed here: the backend fills KeyPress from its own events.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <cstdint>

#include "backend/events.h"  // Keystroke

// USB HID usage IDs of the keys the console knows (keyboard/keypad page).
namespace hid {
inline constexpr int a = 4;  // a..z are 4..29
inline constexpr int z = 29;
inline constexpr int digit1 = 30;  // 1..9 are 30..38
inline constexpr int digit0 = 39;
inline constexpr int enter = 40;
inline constexpr int escape = 41;
inline constexpr int backspace = 42;
inline constexpr int tab = 43;
inline constexpr int space = 44;
inline constexpr int minus = 45;
inline constexpr int equals = 46;
inline constexpr int left_bracket = 47;
inline constexpr int right_bracket = 48;
inline constexpr int backslash = 49;
inline constexpr int non_us_hash = 50;  // ISO key beside Enter
inline constexpr int semicolon = 51;
inline constexpr int apostrophe = 52;
inline constexpr int grave = 53;
inline constexpr int comma = 54;
inline constexpr int period = 55;
inline constexpr int slash = 56;
inline constexpr int caps_lock = 57;
inline constexpr int f1 = 58;  // F1..F12 are 58..69
inline constexpr int f12 = 69;
inline constexpr int print_screen = 70;
inline constexpr int scroll_lock = 71;
inline constexpr int pause_break = 72;
inline constexpr int insert = 73;
inline constexpr int home = 74;
inline constexpr int page_up = 75;
inline constexpr int del = 76;
inline constexpr int end = 77;
inline constexpr int page_down = 78;
inline constexpr int right = 79;
inline constexpr int left = 80;
inline constexpr int down = 81;
inline constexpr int up = 82;
inline constexpr int num_lock = 83;
inline constexpr int kp_divide = 84;
inline constexpr int kp_multiply = 85;
inline constexpr int kp_minus = 86;
inline constexpr int kp_plus = 87;
inline constexpr int kp_enter = 88;
inline constexpr int kp1 = 89;  // keypad 1..9 are 89..97
inline constexpr int kp0 = 98;
inline constexpr int kp_period = 99;
inline constexpr int non_us_backslash = 100;  // ISO key left of Z
inline constexpr int application = 101;       // the menu key
inline constexpr int international1 = 135;    // ABNT / JIS key beside right Shift
inline constexpr int international3 = 137;    // JIS yen key
inline constexpr int lctrl = 224;
inline constexpr int lshift = 225;
inline constexpr int lalt = 226;
inline constexpr int lgui = 227;
inline constexpr int rctrl = 228;
inline constexpr int rshift = 229;
inline constexpr int ralt = 230;
inline constexpr int rgui = 231;

// Usages by name: letter('a'..'z'), digit(0..9), fkey(1..12), kpdigit(0..9).
constexpr int letter(char c) { return a + (c - 'a'); }
constexpr int digit(int d) { return d == 0 ? digit0 : digit1 + d - 1; }
constexpr int fkey(int n) { return f1 + n - 1; }
constexpr int kpdigit(int d) { return d == 0 ? kp0 : kp1 + d - 1; }
}  // namespace hid

struct KeyPress {
    int usage = 0;         // USB HID usage ID of the key's position (4 = A, 41 = Escape, ...)
    char32_t label = 0;    // the layout's unshifted character for the key, 0 if none
    bool shift = false;    // either Shift key held
    bool ctrl = false;     // either Ctrl key held
    bool alt = false;      // either Alt key held, AltGr excluded
    bool altgr = false;    // AltGr (the layout's third-level shift) held
    bool numlock = false;  // Num Lock on
};

// What a key press means to the console.
enum class KeyMeaning {
    none,       // no keystroke (modifiers, lock keys, Print Screen, Pause, keys without a code)
    keystroke,  // `keystroke` holds the codes
    text,       // the code comes from the text input that follows this press
    brk,        // a break key: Ctrl+C or Ctrl+Break
};

// Holds what spans several events: a press handled here swallows the text input that the window
// layer sends after it, and Alt with keypad digits builds a character code that is sent when Alt
// is released.
struct KeyTranslator {
    bool swallow_text = false;
    int alt_digits = -1;  // -1: no keypad digit typed with Alt held; else the value so far, mod 256
};

// A key went down (or repeats). Fills `keystroke` when the result is KeyMeaning::keystroke.
KeyMeaning keydown(KeyTranslator& state, const KeyPress& key, Keystroke& keystroke);

// A key went up: `usage` as in KeyPress. Releasing Alt after keypad digits gives a keystroke.
bool keyup(KeyTranslator& state, int usage, Keystroke& keystroke);

// Text input (UTF-8, possibly several characters). Calls `sink(keystroke)` for each character that
// has a console code: ASCII as is, other characters by their code page 437 code, characters
// without one dropped. Text swallowed by the preceding key press yields nothing.
template <class Sink>
void textinput(KeyTranslator& state, const char* utf8, Sink&& sink);

// One character's console code: 0-127 as is, otherwise its code page 437 code, -1 if none.
int cp437code(char32_t ch);

// Decodes the next UTF-8 character of `s` and advances it; returns 0 at the end of the string
// and U+FFFD for a malformed sequence.
char32_t nextutf8(const char*& s);

template <class Sink>
void textinput(KeyTranslator& state, const char* utf8, Sink&& sink) {
    if (state.swallow_text) {
        state.swallow_text = false;
        return;
    }
    for (char32_t ch = nextutf8(utf8); ch != 0; ch = nextutf8(utf8)) {
        int code = cp437code(ch);
        if (code <= 0) continue;
        Keystroke keystroke;
        keystroke.count = 1;
        keystroke.codes[0] = static_cast<std::uint8_t>(code);
        sink(keystroke);
    }
}
