// What the page passes with a key press besides the key: the modifiers held, one bit each (the
// page's constants.js is written from this header, so both sides read the same bits).
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

namespace webmodifier {
inline constexpr int shift = 1;     // either Shift key
inline constexpr int ctrl = 2;      // either Ctrl key, AltGr excluded
inline constexpr int alt = 4;       // either Alt key, AltGr excluded
inline constexpr int altgr = 8;     // AltGr, the layout's third-level shift
inline constexpr int numlock = 16;  // Num Lock on
}  // namespace webmodifier
