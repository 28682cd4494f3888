// The per-character converters between 16-bit characters and the 8-bit
// encodings, UTF-8 and lossy ASCII, and the character stream every
// characters-to-bytes converter reads from. A stream holds the characters of
// one string range in order, 32 at a time; it has a current character
// exactly while index <= count, whatever that character is, so that U+FFFF
// is converted like any other character rather than taken for the end.
#pragma once

#include <cstdint>

#include "keelson/text/KSString.h"

extern "C" {

struct KSUnicharStream {
  uint32_t count;      // characters now in buffer
  uint32_t index;      // position in buffer of the character after current
  KSString* string;    // the string read (sent getCharacters:range:)
  uint32_t end;        // string location just past the range
  uint32_t location;   // string location of buffer[0]
  unichar buffer[32];  // the characters fetched last
  unichar current;     // the character to convert; 0xFFFF once exhausted
};

// One entry of a from-Unicode table: tables are sorted by character and
// searched by bisection.
struct KSUnicodeToByteEntry {
  unichar character;
  uint8_t byte;
  uint8_t zero;
};

// Opens stream on string for the length characters from location; the
// caller has checked that the range lies inside the string.
void _KSOpenUnicharStream(KSUnicharStream* stream, KSString* string, uint32_t location, uint32_t length);
// Moves to the next character, fetching the following 32 when the buffer is used up.
void _KSAdvanceUnicharStream(KSUnicharStream* stream);

// ---- Bytes to characters: only the low 8 bits of byte are used; a byte
// without a character gives U+FFFD.
unichar KSASCIIToPrecompUnicode(uint32_t byte);
unichar KSISOLatin1ToPrecompUnicode(uint32_t byte);
unichar KSTARVONAToPrecompUnicode(uint32_t byte);
unichar KSISOLatin2ToPrecompUnicode(uint32_t byte);
unichar KSWinCodePage1250ToUnicode(uint32_t byte);
unichar KSAdobeStandardCyrillicToUnicode(uint32_t byte);
unichar KSWinCodePage1253ToUnicode(uint32_t byte);
unichar KSWinCodePage1254ToUnicode(uint32_t byte);
unichar KSWinLatin1ToUnicode(uint32_t byte);
unichar KSNorvikRomanToPrecompUnicode(uint32_t byte);
unichar KSAdobeStandardToPrecompUnicode(uint32_t byte);
unichar KSSymbolToPrecompUnicode(uint32_t byte);
unichar KSOrlaneDingbatToPrecompUnicode(uint32_t byte);

// The UTF-8 bytes of a code point that is not a surrogate: 1 to 4 of them.
uint32_t KSCodePointToUTF8(uint32_t value, unsigned char* out);

// ---- Characters to bytes: each converts the stream's current character
// into out (room for at least 40 bytes) and answers the number of bytes
// written. On success the stream has moved past what was converted; on
// failure (0) it is untouched.
typedef uint32_t (*KSUnicodeToBytesFunction)(KSUnicharStream* stream, unsigned char* out);

uint32_t KSUnicodeToASCII(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToISOLatin1(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToTARVONA(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToISOLatin2(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToWinCodePage1250(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToAdobeStandardCyrillic(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToWinCodePage1253(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToWinCodePage1254(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToWinLatin1(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToNorvikRoman(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToAdobeStandard(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToSymbol(KSUnicharStream* stream, unsigned char* out);
uint32_t KSUnicodeToDingbat(KSUnicharStream* stream, unsigned char* out);
// Never fails: an ASCII approximation of up to four bytes, else "_".
uint32_t KSUnicodeToLossyASCII(KSUnicharStream* stream, unsigned char* out);
// Never fails: joins a surrogate pair into one four-byte sequence; a lone
// surrogate, which has no UTF-8 form, is written as U+FFFD (EF BF BD).
uint32_t KSUnicodeToUTF8(KSUnicharStream* stream, unsigned char* out);

// Writes the byte that table (count entries) gives the stream's current
// character, advances and answers 1; answers 0 when the table has none.
uint32_t KSUnicodeTo8BitEncoding(const KSUnicodeToByteEntry* table, uint32_t count, KSUnicharStream* stream,
                                 unsigned char* out);

// The Tarvona byte of one character, without a stream: 1 when written, 0 when it has none.
uint32_t KSPrecompUnicodeToTARVONA(unichar character, unsigned char* out);

// Decodes one UTF-8 sequence at *cursor (remaining bytes available) into out
// (room for two characters): answers 1 or 2 and moves *cursor past the
// sequence, or answers 0 and leaves it when the sequence is malformed,
// over-long, a surrogate, beyond U+10FFFF or cut off by the end of the data.
uint32_t KSUTF8ToUnicode(const unsigned char** cursor, uint32_t remaining, unichar* out);
}

// _KSAdvanceUnicharStream with the common step, within the buffer, inline.
inline void KSUnicharStreamAdvance(KSUnicharStream* stream) {
  if (stream->index < stream->count)
    stream->current = stream->buffer[stream->index++];
  else
    _KSAdvanceUnicharStream(stream);
}
// Whether the stream still has a character to convert.
inline bool KSUnicharStreamHasCurrent(const KSUnicharStream* stream) { return stream->index <= stream->count; }
// The string location of the current character (the range end once exhausted).
inline uint32_t KSUnicharStreamPosition(const KSUnicharStream* stream) {
  return stream->location + stream->index - 1;
}
