// The decomposition table: a header (entry count at byte 4), sorted entries
// {character, offset in 16-bit units} from byte 8, then the 0-terminated
// runs. The whole file is checked when loaded: the entries lie inside it,
// ascend, and each run starts inside it and ends with a 0 within
// KSMaxDecompositionStep units, so look-ups read nothing beyond it.
#include "keelson/text/KSDecomposition.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSCharacterResources.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"

namespace {

struct DecompTable {
  std::vector<uint16_t> units;  // the whole file
  uint32_t count = 0;
  uint16_t character(uint32_t i) const { return units[4 + 2 * i]; }
  uint16_t offset(uint32_t i) const { return units[4 + 2 * i + 1]; }
};

DecompTable table;
bool loaded = false;
std::once_flag loadOnce;

bool valid(const DecompTable& t) {
  size_t n = t.units.size();
  if (n < 4 || 4 + 2 * size_t(t.count) > n) return false;
  for (uint32_t i = 0; i < t.count; i++) {
    if (i && t.character(i) <= t.character(i - 1)) return false;
    size_t at = t.offset(i), end = at;
    while (end < n && end - at < KSMaxDecompositionStep && t.units[end] != 0) end++;
    if (at < 4 + 2 * size_t(t.count) || end >= n || t.units[end] != 0 || end == at) return false;
  }
  return true;
}

void load() {
  std::vector<uint8_t> bytes;
  if (ks::charset::readCharacterResource("NonHangulDecomp.data", bytes) && bytes.size() % 2 == 0) {
    table.units.resize(bytes.size() / 2);
    memcpy(table.units.data(), bytes.data(), bytes.size());
    table.count = table.units.size() > 2 ? table.units[2] : 0;
    loaded = valid(table);
  }
  if (!loaded) {
    table = DecompTable{};
    KSLog(ks::str<"Warning: unable to load character decomposition table.\n">());
  }
}

// The run of character, or null when it is its own decomposition. A
// decomposable character missing from the table raises.
const uint16_t* runOf(unichar character, const char* function) {
  if (!KSReadDecompFile()) return nullptr;
  if (!KSCharacterSet::class_()->decomposableCharacterSet()->characterIsMember(character)) return nullptr;
  uint32_t low = 0, high = table.count;
  while (low < high) {
    uint32_t mid = (low + high) / 2;
    if (table.character(mid) < character) low = mid + 1;
    else high = mid;
  }
  if (low == table.count || table.character(low) != character)
    ks::raise(nullptr, "Internal error in %s().", function);
  return &table.units[table.offset(low)];
}

}  // namespace

extern "C" {

BOOL KSReadDecompFile(void) {
  std::call_once(loadOnce, load);
  return loaded ? YES : NO;
}

uint32_t KSSimplyDecomposeCharacter(unichar character, unichar* out) {
  const uint16_t* run = runOf(character, "KSSimpleDecomposeCharacter");
  if (!run) {
    out[0] = character;
    return 1;
  }
  uint32_t n = 0;
  while (run[n]) out[n] = run[n], n++;
  return n;
}

uint32_t KSDecomposeCharacter(unichar character, unichar* out) {
  const uint16_t* run = runOf(character, "KSDecomposeCharacter");
  if (!run) {
    out[0] = character;
    return 1;
  }
  uint32_t n = 0;
  for (; *run; run++) n += KSSimplyDecomposeCharacter(*run, out + n);
  return n;
}
}
