/*
 * Translates the USB HID usage of a key into a label to show and into an X11 key symbol. Both
 * lookups go the same way: keys in consecutive runs are computed from their offset, the others
 * come from one table, and a fallback covers the rest. A key added to the table therefore gains
 * both results at once.
 */
#include "platform/physical_keys.h"

#include <X11/keysym.h>

#include <array>

namespace marigold {

namespace {

// One row of the table. Left and right modifier keys share a label but keep separate symbols, and
// a symbol of 0 marks a key that cannot be grabbed.
struct KnownKey {
    quint32 usage;
    const char16_t *label;
    unsigned long keySym;
};

// Letters, digits and F1–F12 run in order; the rest by hand.
constexpr std::array kNamedKeys{
    KnownKey{0x00070028, u"ENTER", XK_Return},        KnownKey{0x00070029, u"ESCAPE", XK_Escape},
    KnownKey{0x0007002a, u"BACKSPACE", XK_BackSpace}, KnownKey{0x0007002b, u"TAB", XK_Tab},
    KnownKey{0x0007002c, u"SPACE", XK_space},         KnownKey{0x0007002d, u"-", XK_minus},
    KnownKey{0x0007002e, u"=", XK_equal},             KnownKey{0x0007002f, u"[", XK_bracketleft},
    KnownKey{0x00070030, u"]", XK_bracketright},      KnownKey{0x00070031, u"\\", XK_backslash},
    KnownKey{0x00070033, u";", XK_semicolon},
    // The quote key shows the double quotation mark, its shifted sign.
    KnownKey{0x00070034, u"\"", XK_apostrophe},       KnownKey{0x00070035, u"`", XK_grave},
    KnownKey{0x00070036, u",", XK_comma},             KnownKey{0x00070037, u".", XK_period},
    KnownKey{0x00070038, u"/", XK_slash},             KnownKey{0x00070039, u"CAPSLOCK", XK_Caps_Lock},
    KnownKey{0x0007004a, u"HOME", XK_Home},           KnownKey{0x0007004b, u"PAGEUP", XK_Prior},
    KnownKey{0x0007004c, u"DELETE", XK_Delete},       KnownKey{0x0007004d, u"END", XK_End},
    KnownKey{0x0007004e, u"PAGEDOWN", XK_Next},       KnownKey{0x0007004f, u"\u2192", XK_Right},
    KnownKey{0x00070050, u"\u2190", XK_Left},         KnownKey{0x00070051, u"\u2193", XK_Down},
    KnownKey{0x00070052, u"\u2191", XK_Up},           KnownKey{0x000700e0, u"CTRL", XK_Control_L},
    KnownKey{0x000700e4, u"CTRL", XK_Control_R},      KnownKey{0x000700e1, u"SHIFT", XK_Shift_L},
    KnownKey{0x000700e5, u"SHIFT", XK_Shift_R},       KnownKey{0x000700e2, u"ALT", XK_Alt_L},
    KnownKey{0x000700e6, u"ALT", XK_Alt_R},           KnownKey{0x000700e3, u"\u2318", XK_Super_L},
    KnownKey{0x000700e7, u"\u2318", XK_Super_R},
    // Fn never reaches the X server: it has a label but no key symbol.
    KnownKey{0x00000012, u"FN", 0},
};

constexpr quint32 kLetterA = 0x00070004;
constexpr quint32 kDigit1 = 0x0007001e;
// HID puts 0 after 9, at offset 9 from the digit 1, while character codes and key symbols put it
// before 1. It is therefore handled apart from the run.
constexpr quint32 kDigit0 = 0x00070027;
constexpr quint32 kF1 = 0x0007003a;
constexpr quint32 kF12 = 0x00070045;

const KnownKey *namedKey(quint32 usage)
{
    for (const KnownKey &key : kNamedKeys) {
        if (key.usage == usage)
            return &key;
    }
    return nullptr;
}

} // namespace

QString keyLabel(quint32 usage)
{
    // 0x00070006 is offset 2 and gives C; the run ends after 26 letters.
    if (usage >= kLetterA && usage < kLetterA + 26)
        return QChar(char16_t(u'A' + (usage - kLetterA)));
    // Stops short of 0, since '1' plus 9 would be a colon.
    if (usage >= kDigit1 && usage < kDigit0)
        return QChar(char16_t(u'1' + (usage - kDigit1)));
    if (usage == kDigit0)
        return QStringLiteral("0");
    // 0x00070045 minus 0x0007003a is 11, and adding 1 gives F12.
    if (usage >= kF1 && usage <= kF12)
        return QStringLiteral("F%1").arg(usage - kF1 + 1);
    if (const KnownKey *key = namedKey(usage))
        return QString::fromUtf16(key->label);
    return QStringLiteral("Unknown");
}

unsigned long x11KeySym(quint32 usage)
{
    if (usage >= kLetterA && usage < kLetterA + 26)
        return XK_a + (usage - kLetterA);
    if (usage >= kDigit1 && usage < kDigit0)
        return XK_1 + (usage - kDigit1);
    if (usage == kDigit0)
        return XK_0;
    if (usage >= kF1 && usage <= kF12)
        return XK_F1 + (usage - kF1);
    if (const KnownKey *key = namedKey(usage))
        return key->keySym;
    // The hot key service takes 0 as no such key and refuses the binding.
    return 0;
}

} // namespace marigold
