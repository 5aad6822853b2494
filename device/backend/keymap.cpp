// Window key events to PC console codes: the key table by position, characters from text input.
#include "backend/keymap.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// A cell of the key table: -1 no code, 0..255 one code, ext(n) the pair 0, n.
constexpr int no_code = -1;
constexpr int ext(int n) { return 0x100 | n; }

KeyMeaning emit(int cell, Keystroke& keystroke) {
    if (cell < 0) return KeyMeaning::none;
    if (cell & 0x100) {
        keystroke.count = 2;
        keystroke.codes[0] = 0;
        keystroke.codes[1] = static_cast<std::uint8_t>(cell & 0xFF);
    } else {
        keystroke.count = 1;
        keystroke.codes[0] = static_cast<std::uint8_t>(cell);
    }
    return KeyMeaning::keystroke;
}

// Codes of the keys that do not type characters, by modifier.
struct Row {
    int plain = no_code, shift = no_code, ctrl = no_code, alt = no_code;
};

constexpr Row same(int plain, int ctrl, int alt) { return {plain, plain, ctrl, alt}; }

// The grey cursor block and the keys the keypad shares with it.
Row cursorrow(int usage) {
    switch (usage) {
        case hid::insert:
            return same(ext(82), ext(146), ext(162));
        case hid::home:
            return same(ext(71), ext(119), ext(151));
        case hid::page_up:
            return same(ext(73), ext(132), ext(153));
        case hid::del:
            return same(ext(83), ext(147), ext(163));
        case hid::end:
            return same(ext(79), ext(117), ext(159));
        case hid::page_down:
            return same(ext(81), ext(118), ext(161));
        case hid::right:
            return same(ext(77), ext(116), ext(157));
        case hid::left:
            return same(ext(75), ext(115), ext(155));
        case hid::down:
            return same(ext(80), ext(145), ext(160));
        case hid::up:
            return same(ext(72), ext(141), ext(152));
        default:
            return {};
    }
}

Row specialrow(int usage, bool& known) {
    known = true;
    if (usage >= hid::f1 && usage < hid::f1 + 10) {
        int i = usage - hid::f1;
        return {ext(59 + i), ext(84 + i), ext(94 + i), ext(104 + i)};
    }
    switch (usage) {
        case hid::enter:
            return same(13, 10, ext(28));
        case hid::escape:
            return same(27, 27, ext(1));
        case hid::backspace:
            return same(8, 127, ext(14));
        case hid::tab:
            return {9, ext(15), ext(148), ext(165)};
        case hid::space:
            return same(32, 32, 32);
        case hid::fkey(11):
            return {ext(133), ext(135), ext(137), ext(139)};
        case hid::fkey(12):
            return {ext(134), ext(136), ext(138), ext(140)};
        case hid::kp_divide:
            return same('/', ext(149), ext(164));
        case hid::kp_multiply:
            return same('*', ext(150), ext(55));
        case hid::kp_minus:
            return same('-', ext(142), ext(74));
        case hid::kp_plus:
            return same('+', ext(144), ext(78));
        case hid::kp_enter:
            return same(13, 10, ext(166));
        default:
            break;
    }
    Row row = cursorrow(usage);
    known = row.plain != no_code;
    return row;
}

// The character a typing key bears on a US keyboard, and its Alt scan code.
struct Position {
    char us = 0;
    int alt = no_code;
};

Position typingposition(int usage) {
    static constexpr char letters_alt[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (usage >= hid::a && usage <= hid::z) {
        int i = usage - hid::a;
        return {static_cast<char>('a' + i), ext(letters_alt[i])};
    }
    if (usage >= hid::digit1 && usage <= hid::digit0) {
        int i = usage - hid::digit1;  // 0 for the 1 key, 9 for the 0 key
        return {"1234567890"[i], ext(120 + i)};
    }
    switch (usage) {
        case hid::minus:
            return {'-', ext(130)};
        case hid::equals:
            return {'=', ext(131)};
        case hid::left_bracket:
            return {'[', ext(26)};
        case hid::right_bracket:
            return {']', ext(27)};
        case hid::backslash:
        case hid::non_us_hash:
            return {'\\', ext(43)};
        case hid::semicolon:
            return {';', ext(39)};
        case hid::apostrophe:
            return {'\'', ext(40)};
        case hid::grave:
            return {'`', ext(41)};
        case hid::comma:
            return {',', ext(51)};
        case hid::period:
            return {'.', ext(52)};
        case hid::slash:
            return {'/', ext(53)};
        default:
            return {};
    }
}

bool typingkey(int usage) {
    return (usage >= hid::a && usage <= hid::slash && usage != hid::enter && usage != hid::escape &&
            usage != hid::backspace && usage != hid::tab && usage != hid::space) ||
           usage == hid::non_us_backslash || usage == hid::international1 ||
           usage == hid::international3;
}

bool modifierkey(int usage) { return usage >= hid::lctrl && usage <= hid::rgui; }

// Ctrl with the key that types `c`: letters and @ [ \ ] ^ _ give their control codes, and the
// US keys sharing those (2, 6, -) give the same.
int ctrlcode(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    switch (c) {
        case '@':
        case '2':
            return ext(3);
        case '[':
            return 27;
        case '\\':
            return 28;
        case ']':
            return 29;
        case '^':
        case '6':
            return 30;
        case '_':
        case '-':
            return 31;
        default:
            return no_code;
    }
}

// The label as a printable ASCII character, lower case; 0 when it is none.
char asciilabel(char32_t label) {
    if (label >= 'A' && label <= 'Z') label += 'a' - 'A';
    return label > 0x20 && label < 0x7F ? static_cast<char>(label) : 0;
}

// Keypad digits and its decimal key, as the grey keys they double for.
Row keypadrow(int usage) {
    switch (usage) {
        case hid::kp1:
            return cursorrow(hid::end);
        case hid::kp1 + 1:
            return cursorrow(hid::down);
        case hid::kp1 + 2:
            return cursorrow(hid::page_down);
        case hid::kp1 + 3:
            return cursorrow(hid::left);
        case hid::kp1 + 4:
            return same(ext(76), ext(143), no_code);
        case hid::kp1 + 5:
            return cursorrow(hid::right);
        case hid::kp1 + 6:
            return cursorrow(hid::home);
        case hid::kp1 + 7:
            return cursorrow(hid::up);
        case hid::kp1 + 8:
            return cursorrow(hid::page_up);
        case hid::kp0:
            return cursorrow(hid::insert);
        default:
            return cursorrow(hid::del);
    }
}

KeyMeaning keypad(KeyTranslator& state, const KeyPress& key, Keystroke& keystroke) {
    int digit = key.usage == hid::kp0         ? 0
                : key.usage == hid::kp_period ? -1
                                              : key.usage - hid::kp1 + 1;
    if (key.alt) {
        if (digit < 0) return KeyMeaning::none;
        state.alt_digits = (std::max(state.alt_digits, 0) * 10 + digit) % 256;
        return KeyMeaning::none;
    }
    Row row = keypadrow(key.usage);
    if (key.ctrl) return emit(row.ctrl, keystroke);
    if (key.numlock != key.shift) {
        if (digit >= 0) return emit('0' + digit, keystroke);
        // The decimal key types the layout's separator when the window layer names one.
        char c = asciilabel(key.label);
        return emit(c == ',' ? ',' : '.', keystroke);
    }
    return emit(row.plain, keystroke);
}

KeyMeaning translate(KeyTranslator& state, const KeyPress& key, Keystroke& keystroke) {
    int usage = key.usage;
    if (usage >= hid::kp1 && usage <= hid::kp_period) return keypad(state, key, keystroke);

    bool known = false;
    Row row = specialrow(usage, known);
    if (known) {
        int cell = key.alt ? row.alt : key.ctrl ? row.ctrl : key.shift ? row.shift : row.plain;
        return emit(cell, keystroke);
    }

    if (usage == hid::pause_break && key.ctrl && !key.alt) return KeyMeaning::brk;

    char label = asciilabel(key.label);
    // Keys outside the table that the layout labels with a character type it too.
    if (!typingkey(usage) && (label == 0 || modifierkey(usage))) return KeyMeaning::none;

    Position pos = typingposition(usage);
    if (key.alt) return emit(pos.alt, keystroke);
    if (key.altgr || !key.ctrl) return KeyMeaning::text;
    // Ctrl goes by the key's label, so Ctrl+C is the key marked C; keys labelled outside ASCII
    // go by position.
    int code = ctrlcode(label != 0 ? label : pos.us);
    if (code == 3) return KeyMeaning::brk;
    return emit(code, keystroke);
}

// Code page 437's upper half.
constexpr char32_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Characters the code page's glyphs also stand for.
constexpr std::pair<char32_t, int> cp437_alias[] = {
    {0x03B2, 0xE1},  // β, drawn as ß
    {0x03BC, 0xE6},  // Greek μ, drawn as the micro sign
    {0x2126, 0xEA},  // ohm sign
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set
    {0x2208, 0xEE},  // element of
};

using Reverse = std::array<std::pair<char32_t, int>, 128 + std::size(cp437_alias)>;

constexpr Reverse makereverse() {
    Reverse r{};
    for (int i = 0; i < 128; ++i)
        r[i] = {cp437_high[i], 0x80 + i};
    for (std::size_t i = 0; i < std::size(cp437_alias); ++i)
        r[128 + i] = cp437_alias[i];
    std::sort(r.begin(), r.end());
    return r;
}

constexpr Reverse cp437_reverse = makereverse();

constexpr bool uniquekeys(const Reverse& r) {
    for (std::size_t i = 1; i < r.size(); ++i) {
        if (r[i - 1].first == r[i].first) return false;
    }
    return true;
}
static_assert(uniquekeys(cp437_reverse), "a character listed twice");

}  // namespace

KeyMeaning keydown(KeyTranslator& state, const KeyPress& key, Keystroke& keystroke) {
    keystroke = {};
    // Any other key breaks off a character code being typed with Alt on the keypad.
    bool alt_digit = key.alt && key.usage >= hid::kp1 && key.usage <= hid::kp0;
    if (!alt_digit && !modifierkey(key.usage)) state.alt_digits = -1;
    KeyMeaning meaning = translate(state, key, keystroke);
    state.swallow_text = meaning != KeyMeaning::text;
    return meaning;
}

bool keyup(KeyTranslator& state, int usage, Keystroke& keystroke) {
    keystroke = {};
    if (usage != hid::lalt && usage != hid::ralt) return false;
    int code = state.alt_digits;
    state.alt_digits = -1;
    if (code <= 0) return false;
    emit(code, keystroke);
    return true;
}

int cp437code(char32_t ch) {
    if (ch < 0x80) return static_cast<int>(ch);
    auto it = std::lower_bound(cp437_reverse.begin(), cp437_reverse.end(), ch,
                               [](const auto& entry, char32_t c) { return entry.first < c; });
    return it != cp437_reverse.end() && it->first == ch ? it->second : -1;
}

char32_t nextutf8(const char*& s) {
    if (s == nullptr || *s == 0) return 0;
    auto lead = static_cast<unsigned char>(*s++);
    if (lead < 0x80) return lead;
    int more;
    char32_t ch;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        ch = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        ch = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < more; ++i) {
        auto b = static_cast<unsigned char>(*s);
        // A bad byte (the terminator included) ends the sequence and is left for the next call.
        if (b < lo || b > hi) return 0xFFFD;
        ++s;
        ch = ch << 6 | (b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return ch;
}
