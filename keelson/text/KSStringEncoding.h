// String encodings: their numbers, the process-wide default C-string
// encoding, the optional proprietary encoding added by a loaded module, the
// decoder from bytes in any supported encoding to 8-bit or 16-bit storage,
// and the stream-driven encoder that the string operations build on. The
// default encoding is worked out once and then never changes; a decoder
// result is either empty, or bytes (all below 0x80), or 16-bit characters,
// in the caller's inline buffer or in zone memory the caller then owns.
#pragma once

#include <cstdint>

#include "keelson/os/KSZone.h"
#include "keelson/text/KSCharacterConversion.h"
#include "keelson/text/KSString.h"

struct obrt_category;

enum : KSStringEncoding {
  KSASCIIStringEncoding = 1,
  KSTarvonaStringEncoding = 2,
  KSJapaneseEUCStringEncoding = 3,
  KSUTF8StringEncoding = 4,
  KSISOLatin1StringEncoding = 5,
  KSSymbolStringEncoding = 6,
  KSNonLossyASCIIStringEncoding = 7,
  KSShiftJISStringEncoding = 8,
  KSISOLatin2StringEncoding = 9,
  KSUnicodeStringEncoding = 10,
  KSWindowsCP1251StringEncoding = 11,
  KSWindowsCP1252StringEncoding = 12,
  KSWindowsCP1253StringEncoding = 13,
  KSWindowsCP1254StringEncoding = 14,
  KSWindowsCP1250StringEncoding = 15,
  KSISO2022JPStringEncoding = 21,
  KSNorvikRomanStringEncoding = 30,
  KSProprietaryStringEncoding = 65536,
};

extern "C" {

// What the decoder produced. The caller supplies the record followed
// directly by KSConvertedCharactersInlineSize bytes of inline buffer
// (KSConvertedCharactersBuffer does both).
struct KSConvertedCharacters {
  BOOL isASCII;            // bytes (all below 0x80) rather than 16-bit characters
  BOOL isMalloced;         // the storage is zone memory the caller must free
  unsigned char* bytes;    // the 8-bit result, or null
  unichar* characters;     // the 16-bit result, or null
  uint32_t count;          // bytes or characters in the result
};
enum : uint32_t { KSConvertedCharactersInlineSize = 1008 };

struct KSConvertedCharactersBuffer {
  KSConvertedCharacters record;
  alignas(alignof(KSConvertedCharacters)) unsigned char inlineBuffer[KSConvertedCharactersInlineSize];
};

// The encoding of the bytes of every 8-bit concrete string (Norvik Roman).
extern const KSStringEncoding _KSCStringEncoding;

// The proprietary encoding's decoder (the shape of KSUTF8ToUnicode) and
// encoder (one character to bytes: the count written, 0 when it has none).
typedef uint32_t (*KSProprietaryDecoder)(const unsigned char** cursor, uint32_t remaining, unichar* out);
typedef uint32_t (*KSProprietaryEncoder)(unichar character, unsigned char* out);
extern KSProprietaryDecoder _UserEncodingToUnicode;
extern KSProprietaryEncoder _UnicodeToUserEncoding;
extern const char* _UserEncodingName;
// The class the encoding module's loading reported last; for the record only.
extern Class _myEncodingClass;

// The default C-string encoding: the number in the library's resource file
// "CStringEncoding" when it names one above 0, else the one the Windows ANSI
// code page stands for (932: 8, 1250: 15, 1251: 11, 1253: 13, 1254: 14,
// anything else: 12). 65536 loads the encoding module "CStringEncoding.obj"
// and falls back to 5 when that fails.
KSStringEncoding _KSDefaultCStringEncoding(void);

// Registers the proprietary encoding; NO, changing nothing, when any argument is null.
BOOL _KSInitProprietaryCStringEncoding(KSProprietaryDecoder decoder, KSProprietaryEncoder encoder, const char* name);
// The registered name as a new autoreleased string; empty when none is registered.
KSString* _KSProprietaryEncodingName(void);
// The registered decoder; 0 (invalid) when none is registered.
uint32_t _KSProprietaryEncodingToUnicode(const unsigned char** cursor, uint32_t remaining, unichar* out);
// The full-class converter of 65536 over the registered encoder.
uint32_t _KSUnicodeToProprietaryEncoding(KSUnicharStream* stream, unsigned char* out);
// The module loader's callback: records cls in _myEncodingClass.
void _KSBundleLoadCallback(Class cls, obrt_category* category);
// Loads the encoding module at path; answers 65536 when it loaded, else 5.
KSStringEncoding _loadPropietaryEncodingFunctions(const char* path);

// Decodes length bytes in encoding into result (followed by its inline
// buffer), in 16-bit characters when forceUnicode is set; answers NO, with
// the record empty and no storage left behind, when the bytes are invalid
// in the encoding, the encoding is unknown, or a Japanese encoding's
// conversion table cannot be loaded.
BOOL _KSConvertToASCIIorUnicode2(const void* bytes, uint32_t length, KSStringEncoding encoding, BOOL forceUnicode,
                                 KSConvertedCharacters* result, KSZone* zone);
// The same into storage the caller owns (a zone block, or null for an empty
// result): *storage, *count and *isASCII are set when it answers YES.
BOOL _KSConvertToASCIIorUnicode(const void* bytes, uint32_t length, KSStringEncoding encoding, void** storage,
                                uint32_t* count, BOOL* isASCII, KSZone* zone);
}

namespace ks {

// The Windows ANSI code page this platform stands in with: the code page
// that the C library's current character set (LC_CTYPE) corresponds to,
// 1252 for any set without one, unless a test has set one.
uint32_t ansiCodePage();
// Makes ansiCodePage answer codePage; 0 goes back to the character set's.
void setAnsiCodePage(uint32_t codePage);
// The code page of a character-set name as the C library spells them
// ("CP1250", "WINDOWS-1251", "SHIFT_JIS", ...); 1252 for any other.
uint32_t codePageOfCharacterSet(const char* name);
// Makes the next _KSDefaultCStringEncoding work the encoding out again
// (for tests that change the code page or the resource file).
void forgetDefaultCStringEncoding();

// The converter a characters-to-bytes conversion uses for encoding, and
// whether the encoding is of the table class (characters up to U+007F are
// copied by the caller); null for encodings converted otherwise or unknown.
KSUnicodeToBytesFunction converterForEncoding(KSStringEncoding encoding, bool* tableClass);

// The non-lossy ASCII bytes of one character (1, 2, 4 or 6 of them).
uint32_t nonLossyASCIIBytes(unichar character, unsigned char* out);

// The main encoder over an open stream: converts up to rangeLength
// characters into buffer (null: only counts) without passing maxLength
// bytes. Answers NO for a character without representation when lossy is
// off, and for encodings it cannot produce; otherwise YES with *filled bytes
// produced and *converted characters consumed. Running out of room is no
// failure: *converted is then below rangeLength.
bool encodeStream(KSUnicharStream* stream, uint32_t rangeLength, KSStringEncoding encoding, bool lossy,
                  unsigned char* buffer, uint32_t maxLength, uint32_t* filled, uint32_t* converted);

// The same over units that lie in memory: count units from location of
// string, which holds them at units as bytes of the internal encoding or as
// 16-bit characters. Characters below U+0080 of the encodings that copy
// them, and everything in UTF-8, are converted straight from the units; from
// the first character any other encoding converts on, the rest goes through
// a stream of string. The answer and the counts are encodeStream's.
bool encodeUnits(KSString* string, uint32_t location, const char* units, uint32_t count, KSStringEncoding encoding,
                 bool lossy, unsigned char* buffer, uint32_t maxLength, uint32_t* filled, uint32_t* converted);
bool encodeUnits(KSString* string, uint32_t location, const unichar* units, uint32_t count,
                 KSStringEncoding encoding, bool lossy, unsigned char* buffer, uint32_t maxLength, uint32_t* filled,
                 uint32_t* converted);

}  // namespace ks
