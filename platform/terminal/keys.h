// Keys as the program reads them: a plain key is a text of one character, an
// extended key a text of two, character 0 followed by the PC keyboard's scan code.
#pragma once

#include <cstdint>
#include <string>

namespace term {

using Key = std::string;

// Scan codes of the extended keys the program knows.
enum Scan : std::uint8_t {
  kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63,
  kScanF6 = 64, kScanF7 = 65, kScanF8 = 66, kScanF9 = 67, kScanF10 = 68,
  kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77,
  kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanIns = 82, kScanDel = 83,
  kScanF11 = 133, kScanF12 = 134,
};

inline Key Extended(std::uint8_t scan) { return Key{'\0', static_cast<char>(scan)}; }
inline Key Plain(char c) { return Key(1, c); }
inline bool IsExtended(const Key& k) { return k.size() == 2 && k[0] == '\0'; }
inline std::uint8_t ScanCode(const Key& k) { return static_cast<std::uint8_t>(k[1]); }

namespace keys {
inline const Key Enter = "\r";
inline const Key Esc = "\x1b";
inline const Key Backspace = "\b";
inline const Key F1 = Extended(kScanF1), F2 = Extended(kScanF2), F3 = Extended(kScanF3),
                 F4 = Extended(kScanF4), F5 = Extended(kScanF5), F10 = Extended(kScanF10);
inline const Key Home = Extended(kScanHome), End = Extended(kScanEnd), PgUp = Extended(kScanPgUp),
                 PgDn = Extended(kScanPgDn), Up = Extended(kScanUp), Down = Extended(kScanDown),
                 Left = Extended(kScanLeft), Right = Extended(kScanRight), Del = Extended(kScanDel);
}  // namespace keys

}  // namespace term
