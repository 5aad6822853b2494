// Translation of window-system key events into the PC console's key codes: ordinary keys give
// one code, extended keys two (0, then the key's code). Keys are named by position with USB HID
// usage IDs, which is what the window layer reports as its scan codes; printable characters
// come from the window's text input, so they follow the user's layout.
//
// No window-system header is needed here: the backend fills KeyPress from its own events.
#pragma once

#include <cstdint>

struct KeyPress {
    int usage = 0;         // USB HID usage ID of the key's position (4 = A, 41 = Escape, ...)
    char32_t label = 0;    // the layout's unshifted character for the key, 0 if none
    bool shift = false;    // either Shift key held
    bool ctrl = false;     // either Ctrl key held
    bool alt = false;      // either Alt key held, AltGr excluded
    bool altgr = false;    // AltGr (the layout's third-level shift) held
    bool numlock = false;  // Num Lock on
};

struct Keystroke {
    int count = 0;                 // 0: no keystroke; 1: one code; 2: 0 and a code
    std::uint8_t codes[2] = {};    // codes[0] is 0 when count is 2
};

// What a key press means to the console.
enum class KeyMeaning {
    none,       // no keystroke (modifiers, lock keys, Print Screen, Pause, keys without a code)
    keystroke,  // `stroke` holds the codes
    text,       // the code comes from the text input that follows this press
    brk,        // a break key: Ctrl+C or Ctrl+Break
};

// Holds what spans several events: a press handled here swallows the text input that the window
// layer sends after it, and Alt with keypad digits builds a character code that is sent when Alt
// is released.
struct KeyTranslator {
    bool swallow_text = false;
    int alt_digits = -1;  // -1 when no keypad digit was typed with Alt held; else value so far
};

// A key went down (or repeats). Fills `stroke` when the result is KeyMeaning::keystroke.
KeyMeaning keydown(KeyTranslator& state, const KeyPress& key, Keystroke& stroke);

// A key went up: `usage` as in KeyPress. Releasing Alt after keypad digits gives a keystroke.
bool keyup(KeyTranslator& state, int usage, Keystroke& stroke);

// Text input (UTF-8, possibly several characters). Calls `sink(stroke)` for each character that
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
        Keystroke stroke;
        stroke.count = 1;
        stroke.codes[0] = static_cast<std::uint8_t>(code);
        sink(stroke);
    }
}
