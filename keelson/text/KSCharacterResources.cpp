// The character resources are read whole; a path too long for the buffer
// (the root comes from the environment) reads as a missing file.
#include "keelson/text/KSCharacterResources.h"

#include <cstdio>
#include <string>

#include "keelson/objects/KSLibraryPrivate.h"

namespace ks::charset {

std::string characterResourcePath(const char* fileName) {
  char root[4096];
  if (!_KSKeelsonResourceCPath(root, sizeof root)) return std::string();
  return std::string(root) + "/CharacterSets/" + fileName;
}

bool readCharacterResource(const char* fileName, std::vector<uint8_t>& bytes) {
  std::string path = characterResourcePath(fileName);
  if (path.empty()) return false;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  uint8_t chunk[8192];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

}  // namespace ks::charset
