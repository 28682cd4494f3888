// The Japanese encodings over the two resource tables. The tables load
// once under a lock and are then only read, so conversions on several
// threads share them without further locking; a load that fails is tried
// again by the next conversion that needs the table, and logged the first
// time only.
#include "keelson/text/KSJapaneseEncodings.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "keelson/text/KSCharacterResources.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"

extern "C" {

const uint16_t* _JIS0208_To_Uni_Table = nullptr;
uint32_t _KSNumSlotsInJisUniTable = 0;
const uint16_t* _Uni_to_JIS0208_Table = nullptr;
uint32_t _KSNumSlotsInUniJisTable = 0;

const unichar _KSJIS0201ToUniTable[96] = {
    0xFFFD, 0xFF61, 0xFF62, 0xFF63, 0xFF64, 0xFF65, 0xFF66, 0xFF67, 0xFF68, 0xFF69, 0xFF6A, 0xFF6B,
    0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF71, 0xFF72, 0xFF73, 0xFF74, 0xFF75, 0xFF76, 0xFF77,
    0xFF78, 0xFF79, 0xFF7A, 0xFF7B, 0xFF7C, 0xFF7D, 0xFF7E, 0xFF7F, 0xFF80, 0xFF81, 0xFF82, 0xFF83,
    0xFF84, 0xFF85, 0xFF86, 0xFF87, 0xFF88, 0xFF89, 0xFF8A, 0xFF8B, 0xFF8C, 0xFF8D, 0xFF8E, 0xFF8F,
    0xFF90, 0xFF91, 0xFF92, 0xFF93, 0xFF94, 0xFF95, 0xFF96, 0xFF97, 0xFF98, 0xFF99, 0xFF9A, 0xFF9B,
    0xFF9C, 0xFF9D, 0xFF9E, 0xFF9F, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
};

const KSIsoJISSequence IsoJISSequences[8] = {
    {"(B", 2, 0}, {"(H", 2, 0}, {"(I", 2, 1}, {"(J", 2, 0}, {")I", 2, 1}, {"$@", 2, 2}, {"$B", 2, 2}, {"$D", 2, 2},
};

// Bytes below 0x80 are no Tarvona letters: "?".
const char _ALTERNATECHAR[257] =
    "????????????????????????????????????????????????????????????????"
    "????????????????????????????????????????????????????????????????"
    "?AAAAAACEEEEIIII"
    "DNOOOOOUUUUYPux/"
    "CicL/YfSo'\"<<>ff"
    "R-++*|q*,,'>./~?"
    "1`'^~~~'\"2o,3\",~"
    "-+///aaaaaaceeee"
    "iAiaiidnLOC-oooo"
    "oau?uiuylloobby?";

}  // extern "C"

namespace {

// A loaded table: its entries, and whether its failure has been logged.
struct Table {
  const char* name;
  KSString* (*failure)();
  const uint16_t** entries;
  uint32_t* count;
  std::atomic<bool> loaded{false};
  bool logged = false;
};

std::mutex tablesLock;
Table eucToUnicode{"EUCToUnicode", ks::str<"KSCharConversion: could not load EUCToUnicode conversion table.\n">,
                   &_JIS0208_To_Uni_Table, &_KSNumSlotsInJisUniTable};
Table unicodeToEUC{"UnicodeToEUC", ks::str<"KSCharConversion: could not load UnicodeToEUC conversion table.\n">,
                   &_Uni_to_JIS0208_Table, &_KSNumSlotsInUniJisTable};

bool bigEndian() {
  uint32_t probe = 0x02000001;
  unsigned char first;
  memcpy(&first, &probe, 1);
  return first == 2;
}

// The table, loading it on first use; false while it cannot be read.
bool ensure(Table& table) {
  if (table.loaded.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> guard(tablesLock);
  if (table.loaded.load(std::memory_order_relaxed)) return true;
  const uint16_t* entries = nullptr;
  uint32_t count = _loadConvTable(&entries, table.name);
  if (!count) {
    if (!table.logged) {
      table.logged = true;
      KSLog(table.failure());
    }
    return false;
  }
  *table.entries = entries;
  *table.count = count;
  table.loaded.store(true, std::memory_order_release);
  return true;
}

unichar eucLookUp(uint32_t code) {
  uint16_t value = KS16To16BitEncoding(_JIS0208_To_Uni_Table, _KSNumSlotsInJisUniTable, static_cast<uint16_t>(code));
  // A code the table lacks is no character, and not U+0000, which would end
  // every C string made from the text.
  return value ? value : 0xFFFD;
}

}  // namespace

extern "C" {

uint32_t _loadConvTable(const uint16_t** table, const char* name) {
  std::vector<uint8_t> bytes;
  std::string suffixed = std::string(name) + (bigEndian() ? "-B.data" : "-L.data");
  if (!ks::charset::readCharacterResource(suffixed.c_str(), bytes) && !ks::charset::readCharacterResource(name, bytes))
    return 0;
  uint32_t count = static_cast<uint32_t>(bytes.size() / 4);
  if (!count) return 0;
  // Kept for the life of the process: conversions hold no reference count.
  auto* entries = new uint16_t[2 * size_t(count)];
  memcpy(entries, bytes.data(), 4 * size_t(count));
  *table = entries;
  return count;
}

uint16_t KS16To16BitEncoding(const uint16_t* table, uint32_t count, uint16_t key) {
  if (!table || !count || key < table[0] || key > table[2 * (count - 1)]) return 0;
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (table[2 * mid] < key)
      low = mid + 1;
    else
      high = mid;
  }
  return low < count && table[2 * low] == key ? table[2 * low + 1] : 0;
}

uint32_t KSTarvoEUCToUnicode(const unsigned char** cursor, uint32_t remaining, unichar* out) {
  if (!ensure(eucToUnicode)) return 0;
  const unsigned char* p = *cursor;
  unsigned char b = *p++;
  bool more = remaining > 1;
  if (b < 0x80) {
    *out = b;
  } else if (b == 0x8E) {
    if (more && *p > 0xA0)
      *out = _KSJIS0201ToUniTable[*p++ - 0xA0];
    else
      *out = KSTARVONAToPrecompUnicode(b);
  } else if (b == 0xA0) {
    if (more && *p >= 0x80)
      *out = KSTARVONAToPrecompUnicode(*p++);
    else
      *out = KSTARVONAToPrecompUnicode(b);
  } else if (more && b > 0xA0 && *p > 0xA0) {
    *out = eucLookUp(b * 256u + *p++);
  } else {
    *out = KSTARVONAToPrecompUnicode(b);
  }
  *cursor = p;
  return 1;
}

uint32_t KSUnicodeToTarvoEUC(KSUnicharStream* stream, unsigned char* out) {
  if (!ensure(unicodeToEUC)) return 0;
  unichar c = stream->current;
  if (uint16_t v = KS16To16BitEncoding(_Uni_to_JIS0208_Table, _KSNumSlotsInUniJisTable, c)) {
    out[0] = static_cast<unsigned char>(v >> 8);
    out[1] = static_cast<unsigned char>(v & 0xFF);
    KSUnicharStreamAdvance(stream);
    return 2;
  }
  if (c <= 0x7F) {
    out[0] = static_cast<unsigned char>(c);
    KSUnicharStreamAdvance(stream);
    return 1;
  }
  if (c >= 0xFF61 && c <= 0xFF9F) {
    out[0] = 0x8E;
    out[1] = static_cast<unsigned char>(c - 0xFF61 + 0xA1);
    KSUnicharStreamAdvance(stream);
    return 2;
  }
  if (c == 0x2029) {
    out[0] = 0x0A;
    KSUnicharStreamAdvance(stream);
    return 1;
  }
  unsigned char tarvona[40];
  KSUnicharStream before = *stream;
  if (KSUnicodeToTARVONA(stream, tarvona) == 1) {
    out[0] = 0xA0;
    out[1] = tarvona[0];
    return 2;
  }
  *stream = before;  // a converter that fails leaves the stream where it was
  return 0;
}

uint32_t KSEUCToShiftJIS(const unsigned char* euc, uint32_t remaining, unsigned char* out, uint32_t* consumed) {
  unsigned char e1 = euc[0];
  unsigned char e2 = remaining > 1 ? euc[1] : 0;
  if (e1 < 0x80) {
    out[0] = e1;
    *consumed = 1;
    return 1;
  }
  if (e1 == 0x8E && e2 >= 0xA1 && e2 <= 0xFE) {
    out[0] = e2;
    *consumed = 2;
    return 1;
  }
  if (e1 >= 0xA1 && e1 <= 0xFE && e2 >= 0xA1 && e2 <= 0xFE) {
    *consumed = 2;
    static const unsigned char row2From[6] = {0xDC, 0xDD, 0xE1, 0xE2, 0xE5, 0xE9};
    static const unsigned char row2To[6] = {0x97, 0x96, 0x91, 0x90, 0x95, 0x92};
    if (e1 == 0xFE && e2 >= 0xA2 && e2 <= 0xF9) {
      out[0] = 0x87;
      out[1] = static_cast<unsigned char>(e2 <= 0xD6 ? e2 - 0x61 : e2 - 0x60);
      return 2;
    }
    if (e1 == 0xA2)
      for (int i = 0; i < 6; i++)
        if (e2 == row2From[i]) {
          out[0] = 0x87;
          out[1] = row2To[i];
          return 2;
        }
    uint32_t j1 = e1 - 0x80u, j2 = e2 - 0x80u;
    uint32_t s2 = j1 & 1 ? j2 + 0x1F : j2 + 0x7D;
    if (s2 >= 0x7F) s2++;
    uint32_t s1 = (j1 - 0x21) / 2 + 0x81;
    if (s1 > 0x9F) s1 += 0x40;
    out[0] = static_cast<unsigned char>(s1);
    out[1] = static_cast<unsigned char>(s2);
    return 2;
  }
  out[0] = '?';
  *consumed = 1;
  return 1;
}

uint32_t KSShiftJISToEUC(const unsigned char* sjis, uint32_t remaining, unsigned char* out, uint32_t* consumed) {
  unsigned char s1 = sjis[0];
  *consumed = 0;
  if (s1 < 0x80) {
    out[0] = s1;
    *consumed = 1;
    return 1;
  }
  if (s1 >= 0xA1 && s1 <= 0xDF) {
    out[0] = 0x8E;
    out[1] = s1;
    *consumed = 1;
    return 2;
  }
  if (remaining < 2) return 0;  // a lead byte with no trail byte left
  unsigned char s2 = sjis[1];
  bool trail = s2 >= 0x40 && s2 <= 0xFC && s2 != 0x7F;
  if (s1 == 0x87 && s2 >= 0x41 && s2 <= 0x99) {
    if ((s2 & 0x0F) > 9 || (s2 >= 0x76 && s2 <= 0x7F)) return 0;
    static const unsigned char from[6] = {0x90, 0x91, 0x92, 0x95, 0x96, 0x97};
    static const unsigned char to[6] = {0xE2, 0xE1, 0xE9, 0xE5, 0xDD, 0xDC};
    out[0] = 0xFE;
    out[1] = static_cast<unsigned char>(s2 <= 0x7F ? s2 + 0x61 : s2 + 0x60);
    for (int i = 0; i < 6; i++)
      if (s2 == from[i]) {
        out[0] = 0xA2;
        out[1] = to[i];
      }
    *consumed = 2;
    return 2;
  }
  if (s1 >= 0xF0 && s1 <= 0xFC && trail) {
    out[0] = out[1] = '?';
    *consumed = 2;
    return 2;
  }
  if (((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xFC)) && trail) {
    uint32_t row = (s1 <= 0x9F ? s1 - 0x71u : s1 - 0xB1u) * 2 + 1;
    uint32_t cell = s2 > 0x7F ? s2 - 1u : s2;
    if (cell > 0x9D) {
      cell -= 0x7D;
      row++;
    } else {
      cell -= 0x1F;
    }
    out[0] = static_cast<unsigned char>(row + 0x80);
    out[1] = static_cast<unsigned char>(cell + 0x80);
    *consumed = 2;
    return 2;
  }
  return 0;
}

uint32_t KSShiftJISToUnicode(const unsigned char** cursor, uint32_t remaining, unichar* out) {
  unsigned char b = **cursor;
  if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
    *out = b < 0x80 ? b : static_cast<unichar>(b + 0xFEC0);
    ++*cursor;
    return 1;
  }
  unsigned char euc[2];
  uint32_t consumed = 0;
  uint32_t n = KSShiftJISToEUC(*cursor, remaining, euc, &consumed);
  if (!n) {
    ++*cursor;
    return 0;
  }
  const unsigned char* e = euc;
  if (!KSTarvoEUCToUnicode(&e, n, out)) return 0;
  *cursor += consumed;
  return 1;
}

uint32_t KSUnicodeToShiftJIS(KSUnicharStream* stream, unsigned char* out) {
  unsigned char euc[40];
  uint32_t n = KSUnicodeToTarvoEUC(stream, euc);
  if (!n) return 0;
  uint32_t consumed = 0;
  return KSEUCToShiftJIS(euc, n, out, &consumed);
}

}  // extern "C"

namespace ks {

bool decodeISO2022JP(const unsigned char* bytes, uint32_t length, unichar* out, uint32_t* count) {
  if (!ensure(eucToUnicode)) return false;
  uint32_t kind = 0, n = 0;
  for (uint32_t i = 0; i < length;) {
    unsigned char b = bytes[i];
    if (b == 0x1B) {
      // Input cut off inside an escape sequence is incomplete, not a shorter text.
      if (length - i <= 2) return false;
      uint32_t skip = 1;
      for (const KSIsoJISSequence& entry : IsoJISSequences)
        if (length - i - 1 >= entry.length && memcmp(bytes + i + 1, entry.sequence, entry.length) == 0) {
          kind = entry.kind;
          skip += entry.length;
          break;
        }
      i += skip;
      continue;
    }
    if (kind == 0) {
      out[n++] = b;
      i++;
    } else if (kind == 1) {
      unsigned char euc[2] = {0x8E, static_cast<unsigned char>(b | 0x80)};
      const unsigned char* e = euc;
      KSTarvoEUCToUnicode(&e, 2, out + n++);
      i++;
    } else {
      if (i + 1 == length) return false;  // half a two-byte character
      unsigned char euc[2] = {static_cast<unsigned char>(b | 0x80), static_cast<unsigned char>(bytes[i + 1] | 0x80)};
      const unsigned char* e = euc;
      KSTarvoEUCToUnicode(&e, 2, out + n++);
      i += 2;
    }
  }
  *count = n;
  return true;
}

bool encodeISO2022JP(KSUnicharStream* stream, uint32_t rangeLength, bool lossy, unsigned char* buffer,
                     uint32_t maxLength, uint32_t* filledOut, uint32_t* convertedOut) {
  uint32_t kind = 0, filled = 0, converted = 0;
  while (KSUnicharStreamHasCurrent(stream) && converted < rangeLength) {
    unsigned char euc[40];
    uint32_t before = KSUnicharStreamPosition(stream);
    uint32_t n = KSUnicodeToTarvoEUC(stream, euc);
    if (!n) {
      if (!lossy) return false;
      euc[0] = '_';
      n = 1;
      KSUnicharStreamAdvance(stream);
    }
    // The character's bytes, a switch before them when its kind differs.
    unsigned char bytes[8];
    uint32_t count = 0, next = kind;
    auto select = [&](uint32_t wanted, const char* sequence) {
      if (next == wanted) return;
      bytes[count++] = 0x1B;
      bytes[count++] = static_cast<unsigned char>(sequence[0]);
      bytes[count++] = static_cast<unsigned char>(sequence[1]);
      next = wanted;
    };
    if (euc[0] < 0x80) {
      select(0, "(B");
      bytes[count++] = euc[0];
    } else if (euc[0] == 0x8E) {
      select(1, "(I");
      bytes[count++] = static_cast<unsigned char>(euc[1] - 0x80);
    } else if (euc[0] == 0xA0) {
      if (!lossy) {
        select(0, "(B");
        bytes[count++] = static_cast<unsigned char>(_ALTERNATECHAR[euc[1]]);
      }
    } else {
      select(2, "$B");
      bytes[count++] = static_cast<unsigned char>(euc[0] - 0x80);
      bytes[count++] = static_cast<unsigned char>(euc[1] - 0x80);
    }
    // Room is kept for the switch back to ASCII that ends the text.
    uint32_t closing = next == 0 ? 0 : 3;
    if (uint64_t(filled) + count + closing > maxLength) {
      // The character stays unconverted: put the stream back on it.
      _KSOpenUnicharStream(stream, stream->string, before, stream->end - before);
      break;
    }
    if (buffer) memcpy(buffer + filled, bytes, count);
    filled += count;
    kind = next;
    converted += KSUnicharStreamPosition(stream) - before;
  }
  if (kind != 0) {
    if (buffer) memcpy(buffer + filled, "\x1B(B", 3);
    filled += 3;
  }
  *filledOut = filled;
  *convertedOut = converted;
  return true;
}

}  // namespace ks
