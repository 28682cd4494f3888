// The Japanese encodings: Japanese EUC with the escape 0xA0 for the
// characters that only Tarvona holds, Shift JIS converted through EUC by
// arithmetic, and ISO-2022-JP made from and read into EUC. The two
// conversion tables are resources ("EUCToUnicode", "UnicodeToEUC" under
// "CharacterSets"), read whole on the first conversion that needs them and
// kept for the life of the process.
#pragma once

#include <cstdint>

#include "keelson/text/KSCharacterConversion.h"

extern "C" {

// The tables once loaded: {key, value} pairs of 16-bit units sorted by key.
extern const uint16_t* _JIS0208_To_Uni_Table;
extern uint32_t _KSNumSlotsInJisUniTable;
extern const uint16_t* _Uni_to_JIS0208_Table;
extern uint32_t _KSNumSlotsInUniJisTable;

// Half-width katakana: the characters of the bytes 0xA0 to 0xFF (index
// byte - 0xA0); bytes from 0xE0 have none and give U+FFFD.
extern const unichar _KSJIS0201ToUniTable[96];

// The escape sequences ISO-2022-JP input is searched for, in order: the
// characters after the escape byte, their count and the kind they select
// (0 one byte per character, 1 half-width katakana, 2 JIS X 0208).
struct KSIsoJISSequence {
  const char* sequence;
  uint32_t length;
  uint32_t kind;
};
extern const KSIsoJISSequence IsoJISSequences[8];

// An ASCII character for each Tarvona byte, written to ISO-2022-JP for a
// character only the EUC escape can hold (256 of them, then the zero that
// ends the text they are written as).
extern const char _ALTERNATECHAR[257];

// Loads the table named name into *table (its entries kept for the process)
// and answers the entry count, or 0 when it cannot be read. The file is
// name followed by "-L.data" ("-B.data" on a big-endian machine), else name.
uint32_t _loadConvTable(const uint16_t** table, const char* name);
// The value of key in table (count entries), or 0 when absent.
uint16_t KS16To16BitEncoding(const uint16_t* table, uint32_t count, uint16_t key);

// Decodes one EUC character at *cursor (remaining bytes, the current one
// included) into out and advances: 1, or 0 when the table cannot be loaded.
// A code the table lacks decodes to U+FFFD.
uint32_t KSTarvoEUCToUnicode(const unsigned char** cursor, uint32_t remaining, unichar* out);
// The stream's current character in EUC: 1 or 2 bytes, or 0 without one.
uint32_t KSUnicodeToTarvoEUC(KSUnicharStream* stream, unsigned char* out);
// One EUC character (of remaining bytes) to Shift JIS: the bytes written (1
// or 2), *consumed the EUC bytes used. Anything without a Shift-JIS form,
// the escape 0xA0 among it, becomes "?".
uint32_t KSEUCToShiftJIS(const unsigned char* euc, uint32_t remaining, unsigned char* out, uint32_t* consumed);
// One Shift-JIS character (of remaining bytes) to EUC: the bytes written (1
// or 2), or 0 with *consumed 0 for an invalid or cut-off sequence.
uint32_t KSShiftJISToEUC(const unsigned char* sjis, uint32_t remaining, unsigned char* out, uint32_t* consumed);
// The decoder and encoder of Shift JIS, shaped as the EUC ones.
uint32_t KSShiftJISToUnicode(const unsigned char** cursor, uint32_t remaining, unichar* out);
uint32_t KSUnicodeToShiftJIS(KSUnicharStream* stream, unsigned char* out);
}

namespace ks {

// Decodes ISO-2022-JP into out (room for length characters): false for
// input that ends inside an escape sequence or a two-byte character, or
// when the table cannot be loaded; unknown escapes are skipped.
bool decodeISO2022JP(const unsigned char* bytes, uint32_t length, unichar* out, uint32_t* count);

// Writes ISO-2022-JP for up to rangeLength characters of stream into buffer
// (null: only counts) without passing maxLength bytes, the closing switch
// back to ASCII included. Answers false for a character without EUC form
// when lossy is off; with lossy such a character is "_", and one only the
// EUC escape holds is left out instead of written as its ASCII stand-in.
bool encodeISO2022JP(KSUnicharStream* stream, uint32_t rangeLength, bool lossy, unsigned char* buffer,
                     uint32_t maxLength, uint32_t* filled, uint32_t* converted);

}  // namespace ks
