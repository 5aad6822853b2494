// The key map: each family of keys and modifiers, text input, Alt with keypad digits, CP437.
#include "backend/keymap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A key press: `mods` holds s(hift) c(trl) a(lt) g (AltGr) n (Num Lock on).
KeyPress key(int usage, const char* mods = "", char32_t label = 0) {
    // Only what the arguments name is set; the other fields keep the defaults of KeyPress.
    KeyPress k;
    k.usage = usage;
    k.label = label;
    // Letters may come in any order and combine, as in "cs"; one that is not listed is ignored
    // without a failure.
    for (const char* m = mods; *m; ++m) {
        switch (*m) {
            case 's':
                k.shift = true;
                break;
            case 'c':
                k.ctrl = true;
                break;
            case 'a':
                k.alt = true;
                break;
            case 'g':
                k.altgr = true;
                break;
            case 'n':
                k.numlock = true;
                break;
        }
    }
    return k;
}

// Copies just the first count codes, so a keystroke with count 0 compares equal to an empty list
// and stale codes behind it do not matter.
std::vector<int> codes(const Keystroke& s) { return {s.codes, s.codes + s.count}; }

// Passes one text input through the translator and gathers what it sends. An empty result means
// that the text was swallowed or that none of its characters has a code. The state is changed by
// the call, so the order of calls in a test matters.
std::vector<int> typed(KeyTranslator& state, const char* utf8) {
    std::vector<int> out;
    textinput(state, utf8, [&](const Keystroke& s) {
        EXPECT_EQ(s.count, 1);
        out.push_back(s.codes[0]);
    });
    return out;
}

struct Case {
    const char* what;
    KeyPress key;
    KeyMeaning meaning;
    // One number for a key that gives a character, or 0 followed by a second number for a key that
    // gives none, as {0, 59} for F1. Empty unless the meaning is keystroke.
    std::vector<int> codes;
};

// Short names that keep each table row to one line.
constexpr auto none = KeyMeaning::none;
constexpr auto text = KeyMeaning::text;
constexpr auto brk = KeyMeaning::brk;
constexpr auto keyed = KeyMeaning::keystroke;

// Each row checks three things that must agree: the meaning returned, the codes written, and
// whether the text input that follows the press will be dropped.
TEST(Keydown, MapsKeysAndModifiersToConsoleCodes) {
    using namespace hid;
    // Where modifiers meet, Alt wins over Ctrl (Ctrl+Alt+Del gives 163, and Alt keeps Ctrl+C from
    // being a break) and Ctrl wins over Shift (Ctrl+Shift+Tab gives 148). With Ctrl a letter gives
    // its place in the alphabet, a = 1 to z = 26. On AZERTY the key in the Q position is labelled
    // a, so Ctrl gives 1 from the label but Alt gives 16, the same as Alt+q. Ctrl on a keypad
    // digit gives the grey key's code even with Num Lock on: KP7 gives 119, like Ctrl+Home.
    const Case cases[] = {
        // Typing keys: characters come from the text input; Ctrl by label, Alt by position.
        {"a", key(letter('a'), "", 'a'), text, {}},
        {"Shift+a", key(letter('a'), "s", 'a'), text, {}},
        {"Ctrl+a", key(letter('a'), "c", 'a'), keyed, {1}},
        {"Ctrl+Shift+z", key(letter('z'), "cs", 'z'), keyed, {26}},
        {"Alt+q", key(letter('q'), "a", 'q'), keyed, {0, 16}},
        {"Alt+m", key(letter('m'), "a", 'm'), keyed, {0, 50}},
        {"Alt+Shift+a", key(letter('a'), "as", 'a'), keyed, {0, 30}},
        {"1", key(digit(1), "", '1'), text, {}},
        {"Ctrl+2", key(digit(2), "c", '2'), keyed, {0, 3}},
        {"Ctrl+6", key(digit(6), "c", '6'), keyed, {30}},
        {"Ctrl+1", key(digit(1), "c", '1'), none, {}},
        {"Alt+1", key(digit(1), "a", '1'), keyed, {0, 120}},
        {"Alt+0", key(digit(0), "a", '0'), keyed, {0, 129}},
        {"Ctrl+-", key(minus, "c", '-'), keyed, {31}},
        {"Ctrl+=", key(equals, "c", '='), none, {}},
        {"Alt+-", key(minus, "a", '-'), keyed, {0, 130}},
        {"Alt+=", key(equals, "a", '='), keyed, {0, 131}},
        {"Ctrl+[", key(left_bracket, "c", '['), keyed, {27}},
        {"Ctrl+]", key(right_bracket, "c", ']'), keyed, {29}},
        {"Ctrl+\\", key(backslash, "c", '\\'), keyed, {28}},
        {"Alt+[", key(left_bracket, "a", '['), keyed, {0, 26}},
        {"Alt+\\", key(backslash, "a", '\\'), keyed, {0, 43}},
        {"Ctrl+;", key(semicolon, "c", ';'), none, {}},
        {"Alt+;", key(semicolon, "a", ';'), keyed, {0, 39}},
        {"Alt+`", key(grave, "a", '`'), keyed, {0, 41}},
        {"Alt+/", key(slash, "a", '/'), keyed, {0, 53}},
        {"AltGr+q", key(letter('q'), "g", 'q'), text, {}},
        {"ABNT key", key(international1, "", '/'), text, {}},
        {"unlisted key with a character", key(200, "", '~'), text, {}},

        // Other layouts: Ctrl follows the label, Alt the position, non-Latin labels position.
        {"AZERTY Ctrl+A (Q position)", key(letter('q'), "c", 'a'), keyed, {1}},
        {"AZERTY Alt+A (Q position)", key(letter('q'), "a", 'a'), keyed, {0, 16}},
        {"AZERTY Ctrl+M (; position)", key(semicolon, "c", 'm'), keyed, {13}},
        {"AZERTY Ctrl+, (M position)", key(letter('m'), "c", ','), none, {}},
        {"Cyrillic Ctrl+ef (A position)", key(letter('a'), "c", U'ф'), keyed, {1}},
        {"German Ctrl+u-umlaut ([ position)", key(left_bracket, "c", U'ü'), keyed, {27}},

        // Keys that type no characters, by position.
        {"Esc", key(escape), keyed, {27}},
        {"Ctrl+Esc", key(escape, "c"), keyed, {27}},
        {"Alt+Esc", key(escape, "a"), keyed, {0, 1}},
        {"Enter", key(enter), keyed, {13}},
        {"Ctrl+Enter", key(enter, "c"), keyed, {10}},
        {"Alt+Enter", key(enter, "a"), keyed, {0, 28}},
        {"Backspace", key(backspace), keyed, {8}},
        {"Ctrl+Backspace", key(backspace, "c"), keyed, {127}},
        {"Alt+Backspace", key(backspace, "a"), keyed, {0, 14}},
        {"Tab", key(tab), keyed, {9}},
        {"Shift+Tab", key(tab, "s"), keyed, {0, 15}},
        {"Ctrl+Shift+Tab", key(tab, "cs"), keyed, {0, 148}},
        {"Alt+Tab", key(tab, "a"), keyed, {0, 165}},
        {"Space", key(space, "", ' '), keyed, {32}},
        {"Ctrl+Space", key(space, "c", ' '), keyed, {32}},
        {"Alt+Space", key(space, "a", ' '), keyed, {32}},
        {"F1", key(fkey(1)), keyed, {0, 59}},
        {"F10", key(fkey(10)), keyed, {0, 68}},
        {"Shift+F1", key(fkey(1), "s"), keyed, {0, 84}},
        {"Ctrl+F10", key(fkey(10), "c"), keyed, {0, 103}},
        {"Alt+F1", key(fkey(1), "a"), keyed, {0, 104}},
        {"F11", key(fkey(11)), keyed, {0, 133}},
        {"Shift+F12", key(fkey(12), "s"), keyed, {0, 136}},
        {"Ctrl+F11", key(fkey(11), "c"), keyed, {0, 137}},
        {"Alt+F12", key(fkey(12), "a"), keyed, {0, 140}},
        {"Home", key(home), keyed, {0, 71}},
        {"Shift+Home", key(home, "s"), keyed, {0, 71}},
        {"Ctrl+Home", key(home, "c"), keyed, {0, 119}},
        {"Alt+Home", key(home, "a"), keyed, {0, 151}},
        {"Ctrl+Up", key(up, "c"), keyed, {0, 141}},
        {"Ctrl+PgUp", key(page_up, "c"), keyed, {0, 132}},
        {"Ctrl+Left", key(left, "c"), keyed, {0, 115}},
        {"Alt+Right", key(right, "a"), keyed, {0, 157}},
        {"End", key(end), keyed, {0, 79}},
        {"Ctrl+Down", key(down, "c"), keyed, {0, 145}},
        {"Alt+PgDn", key(page_down, "a"), keyed, {0, 161}},
        {"Ins", key(insert), keyed, {0, 82}},
        {"Ctrl+Ins", key(insert, "c"), keyed, {0, 146}},
        {"Del", key(del), keyed, {0, 83}},
        {"Ctrl+Alt+Del", key(del, "ca"), keyed, {0, 163}},
        {"AltGr+Home", key(home, "g"), keyed, {0, 71}},

        // Keypad operators and Enter.
        {"KP/", key(kp_divide), keyed, {47}},
        {"Ctrl+KP*", key(kp_multiply, "c"), keyed, {0, 150}},
        {"Alt+KP*", key(kp_multiply, "a"), keyed, {0, 55}},
        {"Alt+KP-", key(kp_minus, "a"), keyed, {0, 74}},
        {"Ctrl+KP+", key(kp_plus, "c"), keyed, {0, 144}},
        {"KP Enter", key(kp_enter), keyed, {13}},
        {"Ctrl+KP Enter", key(kp_enter, "c"), keyed, {10}},
        {"Alt+KP Enter", key(kp_enter, "a"), keyed, {0, 166}},

        // Keypad digits: Num Lock XOR Shift types digits, otherwise the grey keys.
        {"KP1 Num Lock", key(kpdigit(1), "n"), keyed, {'1'}},
        {"KP0 Num Lock", key(kpdigit(0), "n"), keyed, {'0'}},
        {"KP. Num Lock", key(kp_period, "n"), keyed, {'.'}},
        {"KP. Num Lock, comma layout", key(kp_period, "n", ','), keyed, {','}},
        {"Shift+KP1 Num Lock", key(kpdigit(1), "ns"), keyed, {0, 79}},
        {"KP8", key(kpdigit(8)), keyed, {0, 72}},
        {"KP5", key(kpdigit(5)), keyed, {0, 76}},
        {"KP0", key(kpdigit(0)), keyed, {0, 82}},
        {"KP.", key(kp_period), keyed, {0, 83}},
        {"Shift+KP5", key(kpdigit(5), "s"), keyed, {'5'}},
        {"Ctrl+KP5", key(kpdigit(5), "c"), keyed, {0, 143}},
        {"Ctrl+KP7 Num Lock", key(kpdigit(7), "cn"), keyed, {0, 119}},
        {"Ctrl+KP3", key(kpdigit(3), "c"), keyed, {0, 118}},

        // Break keys.
        {"Ctrl+C", key(letter('c'), "c", 'c'), brk, {}},
        {"Ctrl+Shift+C", key(letter('c'), "cs", 'c'), brk, {}},
        {"Cyrillic Ctrl+es (C position)", key(letter('c'), "c", U'с'), brk, {}},
        {"Ctrl+Break", key(pause_break, "c"), brk, {}},
        {"Alt+C is no break", key(letter('c'), "ca", 'c'), keyed, {0, 46}},

        // No keystroke.
        {"Shift", key(lshift, "s"), none, {}},
        {"Ctrl", key(rctrl, "c"), none, {}},
        {"Alt", key(lalt, "a"), none, {}},
        {"logo", key(lgui), none, {}},
        {"menu", key(application), none, {}},
        {"Caps Lock", key(caps_lock), none, {}},
        {"Num Lock", key(num_lock, "n"), none, {}},
        {"Scroll Lock", key(scroll_lock), none, {}},
        {"Ctrl+Scroll Lock", key(scroll_lock, "c"), none, {}},
        {"Print Screen", key(print_screen), none, {}},
        {"SysRq", key(print_screen, "a"), none, {}},
        {"Pause", key(pause_break), none, {}},
        {"unknown key", key(0), none, {}},
        {"Alt+ABNT key", key(international1, "a", '/'), none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each row, so no pending digits or swallow flag carry over from the row
        // before.
        KeyTranslator state;
        Keystroke s;
        s.count = 2;  // must be cleared when there is no keystroke
        EXPECT_EQ(keydown(state, c.key, s), c.meaning);
        EXPECT_EQ(codes(s), c.codes);
        // Text passes only after a press whose meaning is text. Break keys and keys with no
        // meaning swallow it too, or the host's text for the same press would still be typed.
        EXPECT_EQ(state.swallow_text, c.meaning != text);
    }
}

TEST(Keydown, TextOfPrintableKeysPassesOtherTextIsSwallowed) {
    KeyTranslator state;
    Keystroke s;
    // The press comes first because it decides what happens to the text after it; if its meaning
    // is wrong, the check on the text says nothing, so this is an assertion.
    ASSERT_EQ(keydown(state, key(hid::letter('a'), "s", 'a'), s), KeyMeaning::text);
    EXPECT_EQ(typed(state, "A"), std::vector<int>{'A'});
    // One key may type several characters; those without a console code are dropped.
    ASSERT_EQ(keydown(state, key(hid::left_bracket, "", U'ü'), s), KeyMeaning::text);
    // Three characters in one input: 129 and 130 are the codes of the first and last, and the euro
    // sign between them has none, so it leaves no gap.
    EXPECT_EQ(typed(state, "ü€é"), (std::vector<int>{129, 130}));

    // Space has already given its code on the press, so letting its text through would type it
    // twice. Keypad digits, checked next, work the same way.
    ASSERT_EQ(keydown(state, key(hid::space, "", ' '), s), KeyMeaning::keystroke);
    EXPECT_TRUE(typed(state, " ").empty());
    ASSERT_EQ(keydown(state, key(hid::kpdigit(7), "n"), s), KeyMeaning::keystroke);
    EXPECT_TRUE(typed(state, "7").empty());
    // Only the one text input after the press is dropped.
    EXPECT_EQ(typed(state, "x"), std::vector<int>{'x'});
    // A key held down repeats its press and its text.
    for (int i = 0; i < 2; ++i) {
        // The press is sent again before each text, as key repeat does, and the second round must
        // not find the text blocked by the first.
        ASSERT_EQ(keydown(state, key(hid::letter('z'), "", 'z'), s), KeyMeaning::text);
        EXPECT_EQ(typed(state, "z"), std::vector<int>{'z'});
    }
}

// Holds Alt, types keypad digits (also pressing `interrupt` after the first one, when non-zero),
// releases Alt; returns the codes the release gives.
std::vector<int> altcode(const std::vector<int>& digits, int alt = hid::lalt, int interrupt = 0) {
    // One translator for the whole sequence, since the number is built up in it from press to
    // press.
    KeyTranslator state;
    Keystroke s;
    // Alt alone gives nothing yet; whether it ever gives a code is known only on its release.
    EXPECT_EQ(keydown(state, key(alt, "a"), s), KeyMeaning::none);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Num Lock is on, yet the digit is not typed: while Alt is down it goes into the pending
        // number and the press reports no keystroke.
        EXPECT_EQ(keydown(state, key(hid::kpdigit(digits[i]), "an"), s), KeyMeaning::none);
        EXPECT_EQ(s.count, 0);
        EXPECT_TRUE(state.swallow_text);
        // Releasing a digit sends nothing; only the release of Alt ends the number.
        EXPECT_FALSE(keyup(state, hid::kpdigit(digits[i]), s));
        // The result is left unchecked because it depends on the key: a modifier gives nothing,
        // while a letter gives its own Alt code.
        if (i == 0 && interrupt != 0) keydown(state, key(interrupt, "a"), s);
    }
    bool sent = keyup(state, alt, s);
    // The return value and the count must tell the same story: true with exactly one code, or
    // false without one.
    EXPECT_EQ(sent, s.count == 1);
    // Copied now because the second release below is handed the same keystroke.
    std::vector<int> out = codes(s);
    // -1 means that no digits are pending, which has to differ from 0, a number that typed zeros
    // can really give.
    EXPECT_EQ(state.alt_digits, -1);
    EXPECT_FALSE(keyup(state, alt, s));  // nothing left for a second release
    return out;
}

TEST(AltKeypad, DigitsTypedWithAltGiveTheirCodeOnRelease) {
    // Digits are taken as decimal, first digit highest: 6 * 10 + 5 = 65.
    EXPECT_EQ(altcode({6, 5}), std::vector<int>{65});
    // The right Alt key works like the left one.
    EXPECT_EQ(altcode({1, 3, 0}, hid::ralt), std::vector<int>{130});
    // Leading zeros add nothing, and the number of digits is not fixed.
    EXPECT_EQ(altcode({0, 0, 9}), std::vector<int>{9});
    EXPECT_EQ(altcode({3, 2, 1}), std::vector<int>{65});  // modulo 256
    // Eleven nines are more than 32 bits can hold. The number must still come out modulo 256, so
    // it cannot simply be summed in a 32-bit integer and reduced at the end; 10^11 is a multiple
    // of 256, which leaves -1, or 255.
    EXPECT_EQ(altcode({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), std::vector<int>{255});
    EXPECT_TRUE(altcode({2, 5, 6}).empty());  // 0 is no keystroke
    EXPECT_TRUE(altcode({}).empty());
    // Alt's own key repeat keeps the digits; another key breaks them off.
    EXPECT_EQ(altcode({6, 5}, hid::lalt, hid::lalt), std::vector<int>{65});
    // Shift is a modifier and does not count as another key, so the 6 typed before it stays.
    EXPECT_EQ(altcode({6, 5}, hid::lalt, hid::rshift), std::vector<int>{65});
    // The letter discards the 6, and the 5 typed after it starts a new number, so the release
    // gives 5 and not 65.
    EXPECT_EQ(altcode({6, 5}, hid::lalt, hid::letter('x')), std::vector<int>{5});
}

TEST(AltKeypad, TextAfterTheReleaseIsSwallowed) {
    // Some hosts type the Alt code themselves when Alt goes up; the character must come once.
    KeyTranslator state;
    Keystroke s;
    keydown(state, key(hid::lalt, "a"), s);
    // Num Lock is off here, unlike in altcode: with Alt held the digits count either way.
    keydown(state, key(hid::kpdigit(6), "a"), s);
    keydown(state, key(hid::kpdigit(5), "a"), s);
    // The release must have sent its code, 65, for the next check to mean anything: the host's "A"
    // is that same character a second time.
    ASSERT_TRUE(keyup(state, hid::lalt, s));
    EXPECT_TRUE(typed(state, "A").empty());
}

TEST(Cp437, CharactersTakeTheirCodePageCode) {
    // The upper half, 0x80..0xFF, in order.
    const char* high =
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
        "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
    // Runs beside the string, so each character's place in it is the code it must have.
    int code = 0x80;
    // nextutf8 moves the pointer it is given past what it read and returns 0 at the terminator,
    // which ends the loop.
    for (char32_t ch = nextutf8(high); ch != 0; ch = nextutf8(high)) {
        EXPECT_EQ(cp437code(ch), code) << std::hex << static_cast<unsigned>(ch);
        ++code;
    }
    // Proves that exactly 128 characters were read; without it a string that ended early would
    // pass.
    EXPECT_EQ(code, 0x100);

    // Printable ASCII characters keep their own numbers.
    EXPECT_EQ(cp437code(U'A'), 65);
    EXPECT_EQ(cp437code(U'~'), 126);
    EXPECT_EQ(cp437code(U'β'), 225);  // the glyph 225 is also beta
    // -1 means that the code page lacks the character. U+0080 is here because a Unicode number
    // from 0x80 up is not itself a code: 0x80 belongs to another character, the first in the
    // string above.
    for (char32_t ch : {U'€', U'ā', U'\uFFFD', U'\U0001F600', U'\u0080', U'\u00A4'}) {
        EXPECT_EQ(cp437code(ch), -1) << std::hex << static_cast<unsigned>(ch);
    }
}

// Malformed input must neither stop the decoder nor swallow good bytes after it.
TEST(Utf8, DecodesAndReplacesMalformedSequences) {
    struct Utf8Case {
        const char* in;
        std::u32string out;
    };
    // The number of U+FFFD shows where decoding resumes. E2 82 is a good start that breaks off, so
    // the two bytes share one. In E0 80 AF the 80 may not follow E0, so E0 is replaced alone and
    // the two bytes after it are each stray, giving three. Literals are split after an escape
    // where the next letter is a hex digit, since "\x80A" would be read as one longer escape.
    const Utf8Case cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"Aé€\U0001F600"},
        {"\x80"
         "A",
         U"\uFFFDA"},  // stray continuation byte
        {"\xE2\x82"
         "A",
         U"\uFFFDA"},                                       // cut short: the next byte survives
        {"\xE2\x82", U"\uFFFD"},                            // cut short by the end
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong
        {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xFF"
         "b",
         U"\uFFFDb"},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.in);
        const char* p = c.in;
        std::u32string got;
        // Since 0 ends the loop, a bad byte has to come back as something other than 0, or the
        // rest of the string would be lost.
        for (char32_t ch = nextutf8(p); ch != 0; ch = nextutf8(p))
            got += ch;
        EXPECT_EQ(got, c.out);
        EXPECT_EQ(*p, 0);  // stopped at the terminator, not past it
    }
    KeyTranslator state;
    // The whole path from bytes to codes: the bad byte decodes to U+FFFD, which has no console
    // code, so it is dropped and its neighbours are typed.
    EXPECT_EQ(typed(state,
                    "a\xFF"
                    "b"),
              (std::vector<int>{'a', 'b'}));
}

}  // namespace
