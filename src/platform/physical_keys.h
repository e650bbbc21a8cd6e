#pragma once

#include <QString>

#include <QtGlobal>

namespace marigold {

// Physical keys are stored by their USB HID usage (page 7 in the upper half,
// the usage in the lower), as the hot key bindings keep them.
namespace physical_key {
inline constexpr quint32 keyA = 0x00070004;
inline constexpr quint32 keyW = 0x0007001a;
inline constexpr quint32 keyZ = 0x0007001d;
inline constexpr quint32 digit1 = 0x0007001e;
inline constexpr quint32 digit0 = 0x00070027;
inline constexpr quint32 quote = 0x00070034;
inline constexpr quint32 f1 = 0x0007003a;
inline constexpr quint32 numpad1 = 0x00070059;
inline constexpr quint32 metaLeft = 0x000700e3;
inline constexpr quint32 fn = 0x00000012;
} // namespace physical_key

// The short printable name of a key for the hot key screen; "Unknown" for
// keys without one (keypad, print screen, media keys, …).
[[nodiscard]] QString keyLabel(quint32 usage);

// The X11 key symbol of the key, 0 when there is none.
[[nodiscard]] unsigned long x11KeySym(quint32 usage);

} // namespace marigold
