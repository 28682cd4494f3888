// Reading the compiled-in zone table, whose layout is: the count n, n + 1
// offsets into the name area, n + 1 offsets into the data area (each last
// offset being the area's size), the names padded to 4 bytes, the data. The
// generator writes the table and its size; this file trusts its layout.
#include "keelson/collections/KSTimeZoneTable.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"

extern "C" {
extern const uint8_t _KSCompiledTimeZoneTable[];
extern const uint32_t _KSCompiledTimeZoneTableSize;
}

namespace {

const uint32_t* words() { return reinterpret_cast<const uint32_t*>(_KSCompiledTimeZoneTable); }
uint32_t count() { return words()[0]; }
const uint32_t* nameOffsets() { return words() + 1; }
const uint32_t* dataOffsets() { return words() + 2 + count(); }
const char* nameArea() { return reinterpret_cast<const char*>(words() + 3 + 2 * count()); }
const uint8_t* dataArea() {
  uint32_t names = nameOffsets()[count()];
  return reinterpret_cast<const uint8_t*>(nameArea()) + ((names + 3) & ~3u);
}

void walk(const std::string& root, const std::string& prefix, KSMutableArray* into, int depth) {
  // The tree is a few levels deep; a deeper one is a loop of links.
  if (depth > 8) return;
  DIR* dir = opendir((root + "/" + prefix).c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    std::string relative = prefix.empty() ? e->d_name : prefix + "/" + e->d_name;
    struct stat s;
    if (stat((root + "/" + relative).c_str(), &s) != 0) continue;
    if (S_ISREG(s.st_mode)) into->addObject(KSString::class_()->stringWithUTF8String(relative.c_str()));
    if (S_ISDIR(s.st_mode)) walk(root, relative, into, depth + 1);
  }
  closedir(dir);
}

}  // namespace

namespace ks::tz {

bool findCompiledZone(const char* name, TableEntry* entry) {
  size_t length = strlen(name) + 1;
  for (uint32_t i = 0, n = count(); i < n; i++) {
    const uint32_t at = nameOffsets()[i];
    if (nameOffsets()[i + 1] - at == length && memcmp(nameArea() + at, name, length) == 0) {
      entry->bytes = dataArea() + dataOffsets()[i];
      entry->length = dataOffsets()[i + 1] - dataOffsets()[i];
      return true;
    }
  }
  return false;
}

void forEachCompiledZoneName(const std::function<void(const char*)>& visit) {
  for (uint32_t i = 0, n = count(); i < n; i++) visit(nameArea() + nameOffsets()[i]);
}

uint32_t compiledZoneCount() { return count(); }

KSArray* subpathsOf(const char* directory) {
  KSMutableArray* found = KSMutableArray::class_()->array();
  walk(directory, "", found, 0);
  return found;
}

}  // namespace ks::tz
