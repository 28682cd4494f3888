// The encodings' process-wide state (the default C-string encoding, the
// proprietary encoding's hooks, the internal 8-bit encoding), the decoder
// from bytes to characters and the encoder core over a character stream.
// The decoder never leaves storage behind when it fails, and never writes
// past the storage it sized from the input length.
#include "keelson/text/KSStringEncoding.h"

#include <langinfo.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSFileDescriptor.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSJapaneseEncodings.h"
#include "runtime/obrt_load.h"

static_assert(offsetof(KSConvertedCharactersBuffer, inlineBuffer) == sizeof(KSConvertedCharacters),
              "the inline buffer follows the record directly");

extern "C" {

const KSStringEncoding _KSCStringEncoding = KSNorvikRomanStringEncoding;
unichar (*_KSCStringCharToUnichar)(uint32_t byte) = KSNorvikRomanToPrecompUnicode;

KSProprietaryDecoder _UserEncodingToUnicode = nullptr;
KSProprietaryEncoder _UnicodeToUserEncoding = nullptr;
const char* _UserEncodingName = nullptr;
Class _myEncodingClass = nil;

}  // extern "C"

namespace {

// -1 until worked out; threads that race on the first call compute the same value.
std::atomic<int32_t> defaultCStringEncoding{-1};
std::atomic<uint32_t> codePageOverride{0};

constexpr uint32_t kInlineCharacters = KSConvertedCharactersInlineSize / sizeof(unichar);

KSStringEncoding encodingOfCodePage(uint32_t codePage) {
  switch (codePage) {
    case 932: return KSShiftJISStringEncoding;
    case 1250: return KSWindowsCP1250StringEncoding;
    case 1251: return KSWindowsCP1251StringEncoding;
    case 1253: return KSWindowsCP1253StringEncoding;
    case 1254: return KSWindowsCP1254StringEncoding;
    default: return KSWindowsCP1252StringEncoding;
  }
}

// The number in the resource file "CStringEncoding", or -1 when it cannot be read.
int32_t encodingFromResourceFile() {
  char path[4096];
  if (!_KSKeelsonResourceCPath(path, sizeof path - sizeof "/CStringEncoding")) return -1;
  strcat(path, "/CStringEncoding");
  int fd = _KSOpenFileDescriptor(path, 0, 0);
  if (fd < 0) return -1;
  char text[16] = {};
  int32_t value = -1;
  if (_KSReadFromFileDescriptor(fd, text, 15) > 0) value = static_cast<int32_t>(_KSCStringToUnsignedLong(text, nullptr));
  _KSCloseFileDescriptor(fd);
  return value;
}

// ---- Decoder helpers.

unsigned char* inlineBuffer(KSConvertedCharacters* result) { return reinterpret_cast<unsigned char*>(result + 1); }

void reset(KSConvertedCharacters* result, BOOL forceUnicode) {
  result->isASCII = !forceUnicode;
  result->isMalloced = NO;
  result->bytes = nullptr;
  result->characters = nullptr;
  result->count = 0;
}

BOOL fail(KSConvertedCharacters* result, BOOL forceUnicode, KSZone* zone) {
  if (result->isMalloced) KSZoneFree(zone, result->bytes ? static_cast<void*>(result->bytes) : result->characters);
  reset(result, forceUnicode);
  return NO;
}

// Room for capacity 16-bit characters: the inline buffer when they fit.
unichar* characterStorage(KSConvertedCharacters* result, size_t capacity, KSZone* zone) {
  result->isASCII = NO;
  if (capacity <= kInlineCharacters) {
    result->characters = reinterpret_cast<unichar*>(inlineBuffer(result));  // aligned raw room for characters
  } else {
    result->characters = static_cast<unichar*>(KSZoneMalloc(zone, capacity * sizeof(unichar)));
    result->isMalloced = YES;
  }
  return result->characters;
}

bool allBelow0x80(const unsigned char* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++)
    if (bytes[i] >= 0x80) return false;
  return true;
}

BOOL asciiResult(KSConvertedCharacters* result, const unsigned char* bytes, uint32_t length, KSZone* zone) {
  if (length <= KSConvertedCharactersInlineSize) {
    result->bytes = inlineBuffer(result);
  } else {
    result->bytes = static_cast<unsigned char*>(KSZoneMalloc(zone, length));
    result->isMalloced = YES;
  }
  memcpy(result->bytes, bytes, length);
  result->isASCII = YES;
  result->count = length;
  return YES;
}

typedef unichar (*ByteToCharacter)(uint32_t byte);

ByteToCharacter byteTableFor(KSStringEncoding encoding) {
  switch (encoding) {
    case KSASCIIStringEncoding: return KSASCIIToPrecompUnicode;
    case KSISOLatin1StringEncoding: return KSISOLatin1ToPrecompUnicode;
    case KSTarvonaStringEncoding: return KSTARVONAToPrecompUnicode;
    case KSISOLatin2StringEncoding: return KSISOLatin2ToPrecompUnicode;
    case KSWindowsCP1251StringEncoding: return KSAdobeStandardCyrillicToUnicode;
    case KSWindowsCP1252StringEncoding: return KSWinLatin1ToUnicode;
    case KSWindowsCP1253StringEncoding: return KSWinCodePage1253ToUnicode;
    case KSWindowsCP1254StringEncoding: return KSWinCodePage1254ToUnicode;
    case KSWindowsCP1250StringEncoding: return KSWinCodePage1250ToUnicode;
    case KSNorvikRomanStringEncoding: return KSNorvikRomanToPrecompUnicode;
    default: return nullptr;
  }
}

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Non-lossy ASCII: escapes are checked in full, so that a cut-off or
// malformed escape is invalid input rather than a made-up character.
bool decodeNonLossyASCII(const unsigned char* p, uint32_t length, unichar* out, uint32_t* count) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < length;) {
    if (p[i] != '\\') {
      out[n++] = p[i++];
      continue;
    }
    uint32_t left = length - i;  // bytes from the backslash on
    if (left >= 2 && p[i + 1] == '\\') {
      out[n++] = '\\';
      i += 2;
    } else if (left >= 2 && p[i + 1] == 'U') {
      if (left < 6) return false;
      uint32_t value = 0;
      for (uint32_t k = 2; k < 6; k++) {
        int d = hexDigit(p[i + k]);
        if (d < 0) return false;
        value = value * 16 + static_cast<uint32_t>(d);
      }
      out[n++] = static_cast<unichar>(value);
      i += 6;
    } else {
      if (left < 4) return false;
      unsigned char d1 = p[i + 1], d2 = p[i + 2], d3 = p[i + 3];
      if (d1 < '0' || d1 > '3' || d2 < '0' || d2 > '7' || d3 < '0' || d3 > '7') return false;
      out[n++] = static_cast<unichar>(((d1 - '0') * 8 + (d2 - '0')) * 8 + (d3 - '0'));
      i += 4;
    }
  }
  *count = n;
  return true;
}

typedef uint32_t (*SequenceDecoder)(const unsigned char** cursor, uint32_t remaining, unichar* out);

// A decoder called until the input is used up; out holds capacity
// characters. The UTF-8 decoder writes no more characters than it consumes
// bytes, so one per byte always suffices; a module's decoder gets one spare
// slot and must leave room for a pair before every call.
bool decodeSequences(SequenceDecoder decode, const unsigned char* p, uint32_t length, unichar* out, size_t capacity,
                     uint32_t* count) {
  const size_t room = decode == KSUTF8ToUnicode ? 1 : 2;
  const unsigned char* cursor = p;
  const unsigned char* end = p + length;
  uint32_t n = 0;
  while (cursor < end) {
    if (decode == KSUTF8ToUnicode && *cursor < 0x80) {  // runs of ASCII need no decoder call
      out[n++] = *cursor++;
      continue;
    }
    if (n + room > capacity) return false;
    const unsigned char* before = cursor;
    uint32_t written = decode(&cursor, static_cast<uint32_t>(end - cursor), out + n);
    if (!written || cursor <= before || cursor > end) return false;
    n += written;
  }
  *count = n;
  return true;
}

}  // namespace

extern "C" {

KSStringEncoding _KSDefaultCStringEncoding(void) {
  int32_t value = defaultCStringEncoding.load(std::memory_order_relaxed);
  if (value >= 0) return static_cast<KSStringEncoding>(value);
  value = encodingFromResourceFile();
  if (value <= 0) value = static_cast<int32_t>(encodingOfCodePage(ks::ansiCodePage()));
  if (value == static_cast<int32_t>(KSProprietaryStringEncoding)) {
    char path[4096];
    if (_KSKeelsonResourceCPath(path, sizeof path - sizeof "/CStringEncoding.obj")) {
      strcat(path, "/CStringEncoding.obj");
      value = static_cast<int32_t>(_loadPropietaryEncodingFunctions(path));
    } else {
      value = KSISOLatin1StringEncoding;
    }
  }
  defaultCStringEncoding.store(value, std::memory_order_relaxed);
  return static_cast<KSStringEncoding>(value);
}

BOOL _KSInitProprietaryCStringEncoding(KSProprietaryDecoder decoder, KSProprietaryEncoder encoder, const char* name) {
  if (!decoder || !encoder || !name) return NO;
  _UserEncodingToUnicode = decoder;
  _UnicodeToUserEncoding = encoder;
  _UserEncodingName = name;
  return YES;
}

KSString* _KSProprietaryEncodingName(void) {
  if (!_UserEncodingName) return ks::str<"">();
  return ks::stringFromText(_UserEncodingName);
}

uint32_t _KSProprietaryEncodingToUnicode(const unsigned char** cursor, uint32_t remaining, unichar* out) {
  return _UserEncodingToUnicode ? _UserEncodingToUnicode(cursor, remaining, out) : 0;
}

uint32_t _KSUnicodeToProprietaryEncoding(KSUnicharStream* stream, unsigned char* out) {
  if (!_UnicodeToUserEncoding) return 0;
  uint32_t n = _UnicodeToUserEncoding(stream->current, out);
  if (n) KSUnicharStreamAdvance(stream);
  return n;
}

void _KSBundleLoadCallback(Class cls, obrt_category*) { _myEncodingClass = cls; }

KSStringEncoding _loadPropietaryEncodingFunctions(const char* path) {
  const char* paths[] = {path, nullptr};
  if (obrt_loadModules(paths, _KSBundleLoadCallback) == 0) return KSProprietaryStringEncoding;
  _myEncodingClass = nil;
  return KSISOLatin1StringEncoding;
}

BOOL _KSConvertToASCIIorUnicode2(const void* bytesIn, uint32_t length, KSStringEncoding encoding, BOOL forceUnicode,
                                 KSConvertedCharacters* result, KSZone* zone) {
  reset(result, forceUnicode);
  if (length == 0) return YES;
  const unsigned char* bytes = static_cast<const unsigned char*>(bytesIn);

  switch (encoding) {
    case 0:
    case KSUnicodeStringEncoding: {
      // Data without a byte-order mark is big-endian.
      bool mark = false, bigEndian = true;
      if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        mark = true;
        bigEndian = false;
      } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        mark = true;
      }
      uint32_t count = length / 2 - (mark ? 1 : 0);
      result->isASCII = NO;
      if (count == 0) return YES;
      unichar* out = characterStorage(result, count, zone);
      const unsigned char* p = bytes + (mark ? 2 : 0);
      for (uint32_t i = 0; i < count; i++, p += 2)
        out[i] = bigEndian ? static_cast<unichar>(p[0] << 8 | p[1]) : static_cast<unichar>(p[1] << 8 | p[0]);
      result->count = count;
      return YES;
    }

    case KSASCIIStringEncoding:
    case KSTarvonaStringEncoding:
    case KSISOLatin1StringEncoding:
    case KSISOLatin2StringEncoding:
    case KSWindowsCP1251StringEncoding:
    case KSWindowsCP1252StringEncoding:
    case KSWindowsCP1253StringEncoding:
    case KSWindowsCP1254StringEncoding:
    case KSWindowsCP1250StringEncoding:
    case KSNorvikRomanStringEncoding:
    case KSSymbolStringEncoding: {
      if (encoding != KSSymbolStringEncoding && !forceUnicode && allBelow0x80(bytes, length))
        return asciiResult(result, bytes, length, zone);
      // Every table function but Symbol's keeps bytes below 0x80 as they are.
      ByteToCharacter widen = encoding == KSSymbolStringEncoding ? KSSymbolToPrecompUnicode : byteTableFor(encoding);
      unichar* out = characterStorage(result, length, zone);
      for (uint32_t i = 0; i < length; i++) out[i] = widen(bytes[i]);
      result->count = length;
      return YES;
    }

    case KSJapaneseEUCStringEncoding:
    case KSShiftJISStringEncoding: {
      if (!forceUnicode && allBelow0x80(bytes, length)) return asciiResult(result, bytes, length, zone);
      // Every character takes at least one byte.
      SequenceDecoder decode = encoding == KSShiftJISStringEncoding ? KSShiftJISToUnicode : KSTarvoEUCToUnicode;
      unichar* out = characterStorage(result, length, zone);
      const unsigned char* cursor = bytes;
      const unsigned char* end = bytes + length;
      uint32_t n = 0;
      while (cursor < end)
        if (!decode(&cursor, static_cast<uint32_t>(end - cursor), out + n++)) return fail(result, forceUnicode, zone);
      result->count = n;
      return YES;
    }

    case KSISO2022JPStringEncoding: {
      unichar* out = characterStorage(result, length, zone);
      if (!ks::decodeISO2022JP(bytes, length, out, &result->count)) return fail(result, forceUnicode, zone);
      return YES;
    }

    case KSUTF8StringEncoding:
    case KSProprietaryStringEncoding: {
      SequenceDecoder decode = encoding == KSUTF8StringEncoding ? KSUTF8ToUnicode : _UserEncodingToUnicode;
      if (!decode) return fail(result, forceUnicode, zone);
      if (!forceUnicode && allBelow0x80(bytes, length)) return asciiResult(result, bytes, length, zone);
      size_t capacity = encoding == KSUTF8StringEncoding ? length : size_t(length) + 1;
      unichar* out = characterStorage(result, capacity, zone);
      if (!decodeSequences(decode, bytes, length, out, capacity, &result->count))
        return fail(result, forceUnicode, zone);
      return YES;
    }

    case KSNonLossyASCIIStringEncoding: {
      unichar* out = characterStorage(result, length, zone);
      if (!decodeNonLossyASCII(bytes, length, out, &result->count)) return fail(result, forceUnicode, zone);
      return YES;
    }

    default:
      return NO;  // unknown encodings
  }
}

BOOL _KSConvertToASCIIorUnicode(const void* bytes, uint32_t length, KSStringEncoding encoding, void** storage,
                                uint32_t* count, BOOL* isASCII, KSZone* zone) {
  KSConvertedCharactersBuffer buffer;
  KSConvertedCharacters* result = &buffer.record;
  if (!_KSConvertToASCIIorUnicode2(bytes, length, encoding, NO, result, zone)) return NO;
  void* data = result->isASCII ? static_cast<void*>(result->bytes) : static_cast<void*>(result->characters);
  size_t size = result->isASCII ? result->count : result->count * sizeof(unichar);
  if (!result->isMalloced && data) {
    void* copy = KSZoneMalloc(zone, size);
    memcpy(copy, data, size);
    data = copy;
  }
  *storage = data;
  *count = result->count;
  *isASCII = result->isASCII;
  return YES;
}

}  // extern "C"

namespace ks {

uint32_t codePageOfCharacterSet(const char* name) {
  if (!name) return 1252;
  std::string key;
  for (const char* p = name; *p; p++)
    if (*p != '-' && *p != '_') key += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  static const struct {
    const char* name;
    uint32_t codePage;
  } known[] = {
      {"CP1250", 1250}, {"WINDOWS1250", 1250}, {"CP1251", 1251},   {"WINDOWS1251", 1251}, {"CP1252", 1252},
      {"WINDOWS1252", 1252}, {"CP1253", 1253}, {"WINDOWS1253", 1253}, {"CP1254", 1254}, {"WINDOWS1254", 1254},
      {"CP932", 932},   {"WINDOWS31J", 932}, {"SHIFTJIS", 932},    {"SJIS", 932},
  };
  for (const auto& entry : known)
    if (key == entry.name) return entry.codePage;
  return 1252;
}

uint32_t ansiCodePage() {
  uint32_t codePage = codePageOverride.load(std::memory_order_relaxed);
  return codePage ? codePage : codePageOfCharacterSet(nl_langinfo(CODESET));
}

void setAnsiCodePage(uint32_t codePage) { codePageOverride.store(codePage, std::memory_order_relaxed); }

void forgetDefaultCStringEncoding() { defaultCStringEncoding.store(-1, std::memory_order_relaxed); }

KSUnicodeToBytesFunction converterForEncoding(KSStringEncoding encoding, bool* tableClass) {
  *tableClass = true;
  switch (encoding) {
    case KSASCIIStringEncoding: return KSUnicodeToASCII;
    case KSTarvonaStringEncoding: return KSUnicodeToTARVONA;
    case KSUTF8StringEncoding: return KSUnicodeToUTF8;
    case KSISOLatin1StringEncoding: return KSUnicodeToISOLatin1;
    case KSISOLatin2StringEncoding: return KSUnicodeToISOLatin2;
    case KSWindowsCP1251StringEncoding: return KSUnicodeToAdobeStandardCyrillic;
    case KSWindowsCP1252StringEncoding: return KSUnicodeToWinLatin1;
    case KSWindowsCP1253StringEncoding: return KSUnicodeToWinCodePage1253;
    case KSWindowsCP1254StringEncoding: return KSUnicodeToWinCodePage1254;
    case KSWindowsCP1250StringEncoding: return KSUnicodeToWinCodePage1250;
    case KSNorvikRomanStringEncoding: return KSUnicodeToNorvikRoman;
    default: break;
  }
  *tableClass = false;
  switch (encoding) {
    case KSSymbolStringEncoding: return KSUnicodeToSymbol;
    case KSProprietaryStringEncoding: return _KSUnicodeToProprietaryEncoding;
    case KSJapaneseEUCStringEncoding: return KSUnicodeToTarvoEUC;
    case KSShiftJISStringEncoding: return KSUnicodeToShiftJIS;
    default: return nullptr;  // 0, 7, 10 and 21 are not per character
  }
}

uint32_t nonLossyASCIIBytes(unichar c, unsigned char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  if (c == '\\') {
    out[0] = out[1] = '\\';
    return 2;
  }
  if ((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r') {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  out[0] = '\\';
  if (c <= 0xFF) {
    out[1] = static_cast<unsigned char>('0' + (c >> 6));
    out[2] = static_cast<unsigned char>('0' + ((c >> 3) & 7));
    out[3] = static_cast<unsigned char>('0' + (c & 7));
    return 4;
  }
  out[1] = 'U';
  for (int i = 0; i < 4; i++) out[2 + i] = static_cast<unsigned char>(kHex[(c >> (12 - 4 * i)) & 0xF]);
  return 6;
}

bool encodeStream(KSUnicharStream* stream, uint32_t rangeLength, KSStringEncoding encoding, bool lossy,
                  unsigned char* buffer, uint32_t maxLength, uint32_t* filledOut, uint32_t* convertedOut) {
  uint32_t filled = 0, converted = 0;

  if (encoding == 0 || encoding == KSUnicodeStringEncoding) {
    // The byte-order mark, then little-endian units; a maximum below the
    // mark's two bytes leaves room for nothing at all.
    if (maxLength >= 2) {
      converted = 2 * uint64_t(rangeLength) + 2 > maxLength ? (maxLength - 2) / 2 : rangeLength;
      filled = 2 * converted + 2;
      if (buffer) {
        buffer[0] = 0xFF;
        buffer[1] = 0xFE;
        for (uint32_t i = 0; i < converted; i++) {
          buffer[2 + 2 * i] = static_cast<unsigned char>(stream->current & 0xFF);
          buffer[3 + 2 * i] = static_cast<unsigned char>(stream->current >> 8);
          KSUnicharStreamAdvance(stream);
        }
      }
    }
  } else if (encoding == KSNonLossyASCIIStringEncoding) {
    unsigned char bytes[6];
    while (KSUnicharStreamHasCurrent(stream) && converted < rangeLength) {
      uint32_t n = nonLossyASCIIBytes(stream->current, bytes);
      if (uint64_t(filled) + n > maxLength) break;
      if (buffer) memcpy(buffer + filled, bytes, n);
      filled += n;
      converted++;
      KSUnicharStreamAdvance(stream);
    }
  } else if (encoding == KSISO2022JPStringEncoding) {
    return encodeISO2022JP(stream, rangeLength, lossy, buffer, maxLength, filledOut, convertedOut);
  } else {
    bool tableClass;
    KSUnicodeToBytesFunction convert = converterForEncoding(encoding, &tableClass);
    if (!convert) return false;
    unsigned char scratch[40];
    while (KSUnicharStreamHasCurrent(stream) && converted < rangeLength) {
      unichar c = stream->current;
      if (tableClass && c < 0x80) {
        if (filled >= maxLength) break;
        if (buffer) buffer[filled] = static_cast<unsigned char>(c);
        filled++;
        converted++;
        KSUnicharStreamAdvance(stream);
        continue;
      }
      uint32_t before = KSUnicharStreamPosition(stream);
      if (convert == KSUnicodeToUTF8 && buffer && uint64_t(filled) + 4 <= maxLength) {
        // UTF-8 never fails and four bytes always suffice: write in place.
        filled += KSUnicodeToUTF8(stream, buffer + filled);
        converted += KSUnicharStreamPosition(stream) - before;
        continue;
      }
      uint32_t n = convert(stream, scratch);
      if (!n) {
        if (!lossy) return false;
        if (encoding == KSASCIIStringEncoding) {
          n = KSUnicodeToLossyASCII(stream, scratch);
        } else {
          scratch[0] = '_';
          n = 1;
          KSUnicharStreamAdvance(stream);
        }
      }
      if (uint64_t(filled) + n > maxLength) break;
      if (buffer) memcpy(buffer + filled, scratch, n);
      filled += n;
      converted += KSUnicharStreamPosition(stream) - before;
    }
  }
  *filledOut = filled;
  *convertedOut = converted;
  return true;
}

namespace {

unichar widen(char unit) { return widenInternalByte(static_cast<unsigned char>(unit)); }
unichar widen(unichar unit) { return unit; }

// The run of units below 0x80 at units, at most limit of them, copied to
// out as bytes (unless out is null); answers its length. Eight bytes or
// four characters are tested at a time.
uint32_t copyASCIIRun(const char* units, uint32_t limit, unsigned char* out) {
  uint32_t j = 0;
  for (uint64_t word; j + 8 <= limit; j += 8) {
    memcpy(&word, units + j, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (j < limit && static_cast<unsigned char>(units[j]) < 0x80) j++;
  if (out && j) memcpy(out, units, j);
  return j;
}

uint32_t copyASCIIRun(const unichar* units, uint32_t limit, unsigned char* out) {
  uint32_t j = 0;
  for (uint64_t word; j + 4 <= limit; j += 4) {
    memcpy(&word, units + j, 8);
    if (word & 0xFF80FF80FF80FF80ull) break;
    if (out)
      for (uint32_t k = 0; k < 4; k++) out[j + k] = static_cast<unsigned char>(units[j + k]);
  }
  for (; j < limit && units[j] < 0x80; j++)
    if (out) out[j] = static_cast<unsigned char>(units[j]);
  return j;
}

// encodeUnits over either width. A unit below 0x80 is its own character in
// both, so runs of them are copied without widening; the encoder would
// write each as one byte while there is room.
template <class Unit>
bool encodeUnitsOf(KSString* string, uint32_t location, const Unit* units, uint32_t count, KSStringEncoding encoding,
                   bool lossy, unsigned char* buffer, uint32_t maxLength, uint32_t* filledOut,
                   uint32_t* convertedOut) {
  bool tableClass;
  converterForEncoding(encoding, &tableClass);
  uint32_t filled = 0, i = 0;
  if (!tableClass) {
    KSUnicharStream stream;
    _KSOpenUnicharStream(&stream, string, location, count);
    return encodeStream(&stream, count, encoding, lossy, buffer, maxLength, filledOut, convertedOut);
  }
  bool utf8 = encoding == KSUTF8StringEncoding;
  while (i < count) {
    uint32_t run = copyASCIIRun(units + i, std::min(count - i, maxLength - filled), buffer ? buffer + filled : nullptr);
    filled += run;
    i += run;
    if (i == count) break;
    unichar c = widen(units[i]);
    if (c < 0x80) {
      // The run ended for want of room.
      if (filled >= maxLength) break;
      if (buffer) buffer[filled] = static_cast<unsigned char>(c);
      filled++;
      i++;
      continue;
    }
    if (!utf8) {
      // The rest goes through the encoder's own converter.
      KSUnicharStream stream;
      _KSOpenUnicharStream(&stream, string, location + i, count - i);
      uint32_t more = 0, done = 0;
      if (!encodeStream(&stream, count - i, encoding, lossy, buffer ? buffer + filled : nullptr, maxLength - filled,
                        &more, &done))
        return false;
      filled += more;
      i += done;
      break;
    }
    // As KSUnicodeToUTF8 joins a pair inside the range, and writes a lone
    // surrogate as U+FFFD.
    uint32_t value = c, taken = 1;
    if (c >= 0xD800 && c <= 0xDFFF) {
      unichar next = i + 1 < count ? widen(units[i + 1]) : 0;
      if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        value = (c - 0xD800) * 0x400 + (next - 0xDC00) + 0x10000;
        taken = 2;
      } else {
        value = 0xFFFD;
      }
    }
    unsigned char bytes[4];
    uint32_t n = KSCodePointToUTF8(value, bytes);
    if (uint64_t(filled) + n > maxLength) break;
    if (buffer) memcpy(buffer + filled, bytes, n);
    filled += n;
    i += taken;
  }
  *filledOut = filled;
  *convertedOut = i;
  return true;
}

}  // namespace

bool encodeUnits(KSString* string, uint32_t location, const char* units, uint32_t count, KSStringEncoding encoding,
                 bool lossy, unsigned char* buffer, uint32_t maxLength, uint32_t* filled, uint32_t* converted) {
  return encodeUnitsOf(string, location, units, count, encoding, lossy, buffer, maxLength, filled, converted);
}

bool encodeUnits(KSString* string, uint32_t location, const unichar* units, uint32_t count,
                 KSStringEncoding encoding, bool lossy, unsigned char* buffer, uint32_t maxLength, uint32_t* filled,
                 uint32_t* converted) {
  return encodeUnitsOf(string, location, units, count, encoding, lossy, buffer, maxLength, filled, converted);
}

}  // namespace ks
