// The zone table compiled into the library (generated at build time from the
// build machine's tzdata) and the walk of the TimeZoneInfo resource tree.
// The table's names are sorted in ascending byte order and each entry's data
// is a complete zone-information file that is never copied or freed.
#pragma once

#include <cstdint>
#include <functional>

struct KSArray;

namespace ks::tz {

struct TableEntry {
  const uint8_t* bytes;
  uint32_t length;
};

// The compiled-in data of the zone named name (NUL-terminated, compared byte
// for byte).
bool findCompiledZone(const char* name, TableEntry* entry);
void forEachCompiledZoneName(const std::function<void(const char*)>& visit);
uint32_t compiledZoneCount();

// Every path below directory (files, relative to it), autoreleased; empty
// when the directory cannot be read.
KSArray* subpathsOf(const char* directory);

}  // namespace ks::tz
