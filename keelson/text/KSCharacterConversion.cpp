// The character stream and the per-character converters between 16-bit
// characters and bytes. A characters-to-bytes converter either writes the
// bytes of the stream's current character and moves the stream past it, or
// writes nothing, leaves the stream as it was and answers 0.
#include "keelson/text/KSCharacterConversion.h"

#include <algorithm>
#include <cstring>

#include "keelson/text/KSConversionTables.h"

using namespace ks::tables;

namespace {

constexpr uint32_t kStreamChunk = 32;

void fetch(KSUnicharStream* stream) {
  stream->count = std::min(stream->end - stream->location, kStreamChunk);
  stream->string->getCharacters_range(stream->buffer, KSMakeRange(stream->location, stream->count));
  stream->current = stream->buffer[0];
  stream->index = 1;
}

// A table converter: what the encoding holds directly is written as it is,
// the rest looked up in its table.
template <size_t N>
uint32_t fromTable(const std::array<KSUnicodeToByteEntry, N>& table, KSUnicharStream* stream, unsigned char* out) {
  return KSUnicodeTo8BitEncoding(table.data(), N, stream, out);
}

uint32_t writeDirect(KSUnicharStream* stream, unsigned char* out, unsigned char byte) {
  out[0] = byte;
  KSUnicharStreamAdvance(stream);
  return 1;
}

}  // namespace

extern "C" {

void _KSOpenUnicharStream(KSUnicharStream* stream, KSString* string, uint32_t location, uint32_t length) {
  stream->string = string;
  stream->location = location;
  stream->end = location + length;
  if (length) {
    fetch(stream);
  } else {
    stream->count = 0;
    stream->index = 1;
    stream->current = 0xFFFF;
  }
}

void _KSAdvanceUnicharStream(KSUnicharStream* stream) {
  if (stream->index < stream->count) {
    stream->current = stream->buffer[stream->index++];
  } else if (stream->location + stream->count < stream->end) {
    stream->location += stream->count;
    fetch(stream);
  } else {
    stream->index = stream->count + 1;
    stream->current = 0xFFFF;
  }
}

// ---- Bytes to characters.

unichar KSASCIIToPrecompUnicode(uint32_t byte) { return byte & 0xFF; }
unichar KSISOLatin1ToPrecompUnicode(uint32_t byte) { return byte & 0xFF; }

unichar KSTARVONAToPrecompUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0x80 ? byte : kTarvonaToUnicode[byte - 0x80];
}

unichar KSISOLatin2ToPrecompUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0xA0 ? byte : kLatin2ToUnicode[byte - 0xA0];
}

unichar KSWinCodePage1250ToUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0x80 ? byte : kCodePage1250ToUnicode[byte - 0x80];
}

unichar KSAdobeStandardCyrillicToUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0x80 ? byte : kCodePage1251ToUnicode[byte - 0x80];
}

unichar KSWinCodePage1253ToUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0x80 ? byte : kCodePage1253ToUnicode[byte - 0x80];
}

unichar KSWinCodePage1254ToUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0x80 ? byte : kCodePage1254ToUnicode[byte - 0x80];
}

unichar KSWinLatin1ToUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0x80 || byte >= 0xA0 ? byte : kCodePage1252ToUnicode[byte - 0x80];
}

unichar KSNorvikRomanToPrecompUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0x80 ? byte : kNorvikRomanToUnicode[byte - 0x80];
}

unichar KSAdobeStandardToPrecompUnicode(uint32_t byte) {
  byte &= 0xFF;
  return byte < 0xA0 ? byte : kAdobeStandardToUnicode[byte - 0xA0];
}

unichar KSSymbolToPrecompUnicode(uint32_t byte) { return kSymbolToUnicode[byte & 0xFF]; }
unichar KSOrlaneDingbatToPrecompUnicode(uint32_t byte) { return kDingbatsToUnicode[byte & 0xFF]; }

// ---- Characters to bytes.

uint32_t KSUnicodeTo8BitEncoding(const KSUnicodeToByteEntry* table, uint32_t count, KSUnicharStream* stream,
                                 unsigned char* out) {
  unichar c = stream->current;
  const KSUnicodeToByteEntry* found = std::lower_bound(
      table, table + count, c, [](const KSUnicodeToByteEntry& entry, unichar key) { return entry.character < key; });
  if (found == table + count || found->character != c) return 0;
  return writeDirect(stream, out, found->byte);
}

uint32_t KSUnicodeToASCII(KSUnicharStream* stream, unsigned char* out) {
  unichar c = stream->current;
  if (c < 0x80) return writeDirect(stream, out, static_cast<unsigned char>(c));
  if (c == 0x2029) return writeDirect(stream, out, 0x0A);
  return 0;
}

uint32_t KSUnicodeToISOLatin1(KSUnicharStream* stream, unsigned char* out) {
  unichar c = stream->current;
  if (c <= 0xFF) return writeDirect(stream, out, static_cast<unsigned char>(c));
  if (c == 0x2029) return writeDirect(stream, out, 0x0A);
  return 0;
}

#define KS_TABLE_CONVERTER(Name, Table)                                     \
  uint32_t Name(KSUnicharStream* stream, unsigned char* out) {              \
    unichar c = stream->current;                                            \
    if (c < 0x80) return writeDirect(stream, out, static_cast<unsigned char>(c)); \
    return fromTable(Table, stream, out);                                   \
  }

KS_TABLE_CONVERTER(KSUnicodeToTARVONA, kTarvonaFromUnicode)
KS_TABLE_CONVERTER(KSUnicodeToISOLatin2, kLatin2FromUnicode)
KS_TABLE_CONVERTER(KSUnicodeToWinCodePage1250, kCodePage1250FromUnicode)
KS_TABLE_CONVERTER(KSUnicodeToAdobeStandardCyrillic, kCodePage1251FromUnicode)
KS_TABLE_CONVERTER(KSUnicodeToWinCodePage1253, kCodePage1253FromUnicode)
KS_TABLE_CONVERTER(KSUnicodeToWinCodePage1254, kCodePage1254FromUnicode)
KS_TABLE_CONVERTER(KSUnicodeToNorvikRoman, kNorvikRomanFromUnicode)
#undef KS_TABLE_CONVERTER

uint32_t KSUnicodeToWinLatin1(KSUnicharStream* stream, unsigned char* out) {
  unichar c = stream->current;
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return writeDirect(stream, out, static_cast<unsigned char>(c));
  return fromTable(kCodePage1252FromUnicode, stream, out);
}

uint32_t KSUnicodeToAdobeStandard(KSUnicharStream* stream, unsigned char* out) {
  unichar c = stream->current;
  if (c <= 0x9F) return writeDirect(stream, out, static_cast<unsigned char>(c));
  return fromTable(kAdobeStandardFromUnicode, stream, out);
}

uint32_t KSUnicodeToSymbol(KSUnicharStream* stream, unsigned char* out) {
  return fromTable(kSymbolFromUnicode, stream, out);
}

uint32_t KSUnicodeToDingbat(KSUnicharStream* stream, unsigned char* out) {
  return fromTable(kDingbatsFromUnicode, stream, out);
}

uint32_t KSPrecompUnicodeToTARVONA(unichar character, unsigned char* out) {
  if (character < 0x80) {
    *out = static_cast<unsigned char>(character);
    return 1;
  }
  if (character <= 0x9F || character >= 0xFFFE) return 0;
  const auto& table = kTarvonaFromUnicode;
  auto found = std::lower_bound(table.begin(), table.end(), character,
                                [](const KSUnicodeToByteEntry& entry, unichar key) { return entry.character < key; });
  if (found == table.end() || found->character != character) return 0;
  *out = found->byte;
  return 1;
}

uint32_t KSUnicodeToLossyASCII(KSUnicharStream* stream, unsigned char* out) {
  if (uint32_t n = KSUnicodeToASCII(stream, out)) return n;
  if (KSUnicodeToTARVONA(stream, out)) {  // the stream has moved past the character
    if (out[0] >= 0x80) {
      const char* stand_in = kTarvonaLossyASCII[out[0] - 0x80];
      if (uint32_t n = static_cast<uint32_t>(strlen(stand_in))) {
        memcpy(out, stand_in, n);
        return n;
      }
    }
    out[0] = '_';
    return 1;
  }
  return writeDirect(stream, out, '_');
}

uint32_t KSCodePointToUTF8(uint32_t value, unsigned char* out) {
  if (value < 0x80) {
    out[0] = static_cast<unsigned char>(value);
    return 1;
  }
  if (value < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 2;
  }
  if (value < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
  return 4;
}

uint32_t KSUnicodeToUTF8(KSUnicharStream* stream, unsigned char* out) {
  uint32_t value = stream->current;
  KSUnicharStreamAdvance(stream);
  if (value >= 0xD800 && value <= 0xDFFF) {
    bool joined = false;
    if (value <= 0xDBFF && KSUnicharStreamHasCurrent(stream) && stream->current >= 0xDC00 &&
        stream->current <= 0xDFFF) {
      value = (value - 0xD800) * 0x400 + (stream->current - 0xDC00) + 0x10000;
      KSUnicharStreamAdvance(stream);
      joined = true;
    }
    // A surrogate without its partner has no UTF-8 form of its own.
    if (!joined) value = 0xFFFD;
  }
  return KSCodePointToUTF8(value, out);
}

uint32_t KSUTF8ToUnicode(const unsigned char** cursor, uint32_t remaining, unichar* out) {
  if (remaining == 0) return 0;
  const unsigned char* p = *cursor;
  uint32_t lead = p[0];
  uint32_t trailing, value, smallest;
  if (lead < 0x80) {
    out[0] = static_cast<unichar>(lead);
    *cursor = p + 1;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3, value = lead & 0x07, smallest = 0x10000;
  } else {
    // A continuation byte without a lead, an over-long two-byte lead (C0,
    // C1) or a lead of a form beyond U+10FFFF.
    return 0;
  }
  if (trailing >= remaining) return 0;
  for (uint32_t i = 1; i <= trailing; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  // Over-long forms would let one character hide behind another ("/" as
  // C0 AF); encoded surrogates and values past U+10FFFF are not characters.
  if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  *cursor = p + trailing + 1;
  if (value <= 0xFFFF) {
    out[0] = static_cast<unichar>(value);
    return 1;
  }
  value -= 0x10000;
  out[0] = static_cast<unichar>(0xD800 + (value >> 10));
  out[1] = static_cast<unichar>(0xDC00 + (value & 0x3FF));
  return 2;
}

}  // extern "C"
