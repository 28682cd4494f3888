// The constant tables behind the converters of the 8-bit encodings. A
// byte-to-character table is indexed by the byte minus its first byte and
// marks a byte without a character with U+FFFD; each character-to-byte
// table holds one entry per character, sorted by character, and has exactly
// the size given here (the definitions check it when they are compiled).
#pragma once

#include <array>
#include <cstdint>

#include "keelson/text/KSCharacterConversion.h"
#include "keelson/text/KSGeneratedConversionTables.h"

namespace ks::tables {

// Byte to character, beside the generated ones (kLatin2ToUnicode from 0xA0,
// kCodePage125xToUnicode from 0x80, kCodePage1252ToUnicode 0x80 to 0x9F).
extern const unichar kTarvonaToUnicode[128];       // from 0x80
extern const unichar kNorvikRomanToUnicode[128];   // from 0x80
extern const unichar kSymbolToUnicode[256];        // every byte
extern const unichar kDingbatsToUnicode[256];      // every byte
extern const unichar kAdobeStandardToUnicode[96];  // from 0xA0

// The ASCII stand-in of each Tarvona byte from 0x80 (up to four characters,
// NUL-terminated; empty where no stand-in fits).
extern const char kTarvonaLossyASCII[128][5];

using FromUnicode128 = std::array<KSUnicodeToByteEntry, 128>;

// Character to byte. Every table but Norvik Roman's also sends U+2029
// (paragraph separator) to 0x0A; the code-page tables leave out U+2122,
// which only decodes, and code page 1253's leaves out U+F8FB.
extern const FromUnicode128 kTarvonaFromUnicode;  // with U+FFFD to 0xFF
extern const FromUnicode128 kNorvikRomanFromUnicode;
extern const std::array<KSUnicodeToByteEntry, 97> kLatin2FromUnicode;
extern const std::array<KSUnicodeToByteEntry, 123> kCodePage1250FromUnicode;
extern const std::array<KSUnicodeToByteEntry, 127> kCodePage1251FromUnicode;
extern const std::array<KSUnicodeToByteEntry, 25> kCodePage1252FromUnicode;
extern const std::array<KSUnicodeToByteEntry, 114> kCodePage1253FromUnicode;
extern const std::array<KSUnicodeToByteEntry, 121> kCodePage1254FromUnicode;
extern const std::array<KSUnicodeToByteEntry, 164> kSymbolFromUnicode;
extern const std::array<KSUnicodeToByteEntry, 188> kDingbatsFromUnicode;
extern const std::array<KSUnicodeToByteEntry, 55> kAdobeStandardFromUnicode;

}  // namespace ks::tables
