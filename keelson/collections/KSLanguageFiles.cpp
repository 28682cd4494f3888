// Language files, read by name from the "Languages" resource directory.
// A name is never taken as a path: names holding "/" or ".." are refused,
// and a parent chain that comes back to a name already read stops there.
#include "keelson/collections/KSLanguageFiles.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace ks::language {

namespace {

std::string filePath(KSString* name, const char* extension) {
  std::string dir = directory();
  if (dir.empty()) return {};
  return dir + "/" + name->UTF8String() + extension;
}

bool readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

KSString* pathString(const std::string& path) { return KSString::class_()->stringWithUTF8String(path.c_str()); }

// The one file of a language, the serialized twin first; nil when neither
// reads as a dictionary.
KSMutableDictionary* readOne(KSString* name) {
  if (!isFileName(name)) return nil;
  std::string twin = filePath(name, ".splist");
  if (readable(twin)) {
    KSData* data = KSData::class_()->dataWithContentsOfFile(pathString(twin));
    id plist = data ? KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(data, YES) : nil;
    if (plist && ks::rootFace(plist)->isKindOfClass(KSMutableDictionary::class_()))
      return ks::as<KSMutableDictionary>(plist);
  }
  std::string plain = filePath(name, "");
  if (!readable(plain)) return nil;
  return KSMutableDictionary::class_()->dictionaryWithContentsOfFile(pathString(plain));
}

}  // namespace

std::string directory() {
  char buffer[PATH_MAX];
  if (!_KSKeelsonResourceCPath(buffer, sizeof buffer)) return {};
  return std::string(buffer) + "/Languages";
}

bool isFileName(KSString* name) {
  if (!name || name->length() == 0) return false;
  return name->rangeOfString(ks::str<"/">()).length == 0 && name->rangeOfString(ks::str<"..">()).length == 0;
}

bool hasFile(KSString* name) {
  return isFileName(name) && (readable(filePath(name, ".splist")) || readable(filePath(name, "")));
}

KSMutableDictionary* readWithAncestors(KSString* name) {
  KSMutableDictionary* child = readOne(name);
  if (!child) return nil;
  // The chain from the file named to its furthest readable ancestor.
  std::vector<KSMutableDictionary*> chain{child};
  KSMutableArray* seen = KSMutableArray::class_()->arrayWithObjects(name);
  for (;;) {
    id parentName = chain.back()->objectForKey(ks::str<"KSParentContext">());
    if (!parentName || !ks::rootFace(parentName)->isKindOfClass(KSString::class_())) break;
    KSString* parent = ks::as<KSString>(parentName);
    if (parent->length() == 0 || seen->containsObject(parent)) break;
    KSMutableDictionary* read = readOne(parent);
    if (!read) break;
    seen->addObject(parent);
    chain.push_back(read);
  }
  // Each file's entries go on top of its ancestors', so the file named wins.
  KSMutableDictionary* merged = chain.back();
  for (size_t i = chain.size() - 1; i-- > 0;) merged->addEntriesFromDictionary(chain[i]);
  return merged;
}

KSMutableArray* installedNames() {
  KSMutableArray* names = KSMutableArray::class_()->alloc()->init();
  std::string dir = directory();
  DIR* stream = dir.empty() ? nullptr : opendir(dir.c_str());
  if (!stream) return names;
  while (dirent* entry = readdir(stream)) {
    std::string file = entry->d_name;
    if (file == "." || file == "..") continue;
    if (file.size() >= 6 && file.compare(file.size() - 6, 6, "splist") == 0) continue;
    names->addObject(KSString::class_()->stringWithUTF8String(file.c_str()));
  }
  closedir(stream);
  return names;
}

}  // namespace ks::language
