// The registry operations over hive files. A handle holds only its hive and
// the key names from the hive's root down to its key; each call resolves
// that path in the hive as read (or locked for change) at that moment, so a
// handle whose key was deleted meanwhile answers keyDeleted.
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/registry/HiveStore.h"
#include "platform/registry/RegistryNames.h"

namespace registry {

struct KeyRecord {
  Hive hive;
  std::vector<std::string> path;
  bool predefined;
};

namespace {

KeyRecord hiveRoots[] = {
    {Hive::classesRoot, {}, true},
    {Hive::currentUser, {}, true},
    {Hive::localMachine, {}, true},
    {Hive::users, {}, true},
};

// The names of path below a valid handle.
uint32_t namesBelow(Key key, std::string_view path, std::vector<std::string>& below) {
  if (!key) return invalidHandle;
  return splitKeyPath(path, below) ? success : invalidParameter;
}

// A new handle for the key reached from key by the names below it.
Key newHandle(Key key, const std::vector<std::string>& below) {
  std::vector<std::string> path = key->path;
  path.insert(path.end(), below.begin(), below.end());
  return new KeyRecord{key->hive, std::move(path), false};
}

// Reads the handle's hive and finds its key; answers the status.
uint32_t readKey(Key key, HiveKey& root, HiveKey*& found) {
  if (!key) return invalidHandle;
  if (uint32_t status = readHive(key->hive, root)) return status;
  found = findKey(root, key->path);
  return found ? success : keyDeleted;
}

// Copies a name and its terminating zero into a buffer of *size bytes.
uint32_t copyName(const std::string& name, char* buffer, uint32_t* size) {
  if (!size || (!buffer && *size)) return invalidParameter;
  uint32_t needed = static_cast<uint32_t>(name.size()) + 1;
  if (!buffer || *size < needed) {
    *size = needed;
    return moreData;
  }
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  *size = needed - 1;
  return success;
}

// Answers a value's type and data the way queryValue describes.
uint32_t copyData(const HiveValue& value, uint32_t* type, void* data, uint32_t* dataSize) {
  if (data && !dataSize) return invalidParameter;
  if (type) *type = value.type;
  if (!dataSize) return success;
  uint32_t needed = static_cast<uint32_t>(value.data.size());
  if (data && *dataSize < needed) {
    *dataSize = needed;
    return moreData;
  }
  if (data) std::memcpy(data, value.data.data(), needed);
  *dataSize = needed;
  return success;
}

bool validValueName(std::string_view name) {
  return name.find('\0') == std::string_view::npos;
}

// Runs change on the handle's key in its hive, under the hive's lock.
uint32_t changeKey(Key key, const std::function<uint32_t(HiveKey& found)>& change) {
  if (!key) return invalidHandle;
  return updateHive(key->hive, [&](HiveKey& root) -> uint32_t {
    HiveKey* found = findKey(root, key->path);
    return found ? change(*found) : keyDeleted;
  });
}

}  // namespace

Key const HKEY_CLASSES_ROOT = &hiveRoots[0];
Key const HKEY_CURRENT_USER = &hiveRoots[1];
Key const HKEY_LOCAL_MACHINE = &hiveRoots[2];
Key const HKEY_USERS = &hiveRoots[3];

uint32_t openKey(Key parent, std::string_view path, Key* result) {
  std::vector<std::string> below;
  if (uint32_t status = namesBelow(parent, path, below)) return status;
  if (!result) return invalidParameter;
  HiveKey root;
  HiveKey* found = nullptr;
  if (uint32_t status = readKey(parent, root, found)) return status;
  if (!findKey(*found, below)) return notFound;
  *result = newHandle(parent, below);
  return success;
}

uint32_t createKey(Key parent, std::string_view path, std::string_view keyClass, Key* result, bool* created) {
  std::vector<std::string> below;
  if (uint32_t status = namesBelow(parent, path, below)) return status;
  if (!result) return invalidParameter;
  bool isNew = false;
  uint32_t status = changeKey(parent, [&](HiveKey& found) -> uint32_t {
    HiveKey* key = &found;
    for (size_t i = 0; i < below.size(); i++) {
      HiveKey* next = key->findSubkey(below[i]);
      isNew = !next;
      key = next ? next : &key->addSubkey(below[i], i + 1 == below.size() ? keyClass : std::string_view());
    }
    return success;
  });
  if (status) return status;
  if (created) *created = isNew;
  *result = newHandle(parent, below);
  return success;
}

uint32_t closeKey(Key key) {
  if (!key) return invalidHandle;
  if (!key->predefined) delete key;
  return success;
}

uint32_t queryKeyInfo(Key key, KeyInfo* info) {
  if (!info) return invalidParameter;
  HiveKey root;
  HiveKey* found = nullptr;
  if (uint32_t status = readKey(key, root, found)) return status;
  *info = KeyInfo{};
  info->keyClass = found->keyClass;
  info->subkeyCount = static_cast<uint32_t>(found->subkeys.size());
  info->valueCount = static_cast<uint32_t>(found->values.size());
  for (const auto& subkey : found->subkeys)
    info->longestSubkeyName = std::max(info->longestSubkeyName, static_cast<uint32_t>(subkey->name.size()));
  for (const auto& value : found->values) {
    info->longestValueName = std::max(info->longestValueName, static_cast<uint32_t>(value.name.size()));
    info->longestValueData = std::max(info->longestValueData, static_cast<uint32_t>(value.data.size()));
  }
  return success;
}

uint32_t enumerateKey(Key key, uint32_t index, char* name, uint32_t* nameSize) {
  HiveKey root;
  HiveKey* found = nullptr;
  if (uint32_t status = readKey(key, root, found)) return status;
  if (index >= found->subkeys.size()) return noMoreItems;
  return copyName(found->subkeys[index]->name, name, nameSize);
}

uint32_t enumerateValue(Key key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type, void* data,
                        uint32_t* dataSize) {
  if (!nameSize || (data && !dataSize)) return invalidParameter;
  HiveKey root;
  HiveKey* found = nullptr;
  if (uint32_t status = readKey(key, root, found)) return status;
  if (index >= found->values.size()) return noMoreItems;
  const HiveValue& value = found->values[index];
  // Both sizes are checked before anything is copied.
  uint32_t nameNeeded = static_cast<uint32_t>(value.name.size()) + 1;
  uint32_t dataNeeded = static_cast<uint32_t>(value.data.size());
  bool nameFits = name && *nameSize >= nameNeeded;
  bool dataFits = !data || *dataSize >= dataNeeded;
  if (!nameFits || !dataFits) {
    *nameSize = nameNeeded;
    if (dataSize) *dataSize = dataNeeded;
    return moreData;
  }
  copyName(value.name, name, nameSize);
  return copyData(value, type, data, dataSize);
}

uint32_t setValue(Key key, std::string_view name, uint32_t type, const void* data, uint32_t size) {
  if (!validValueName(name) || (!data && size)) return invalidParameter;
  std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
  return changeKey(key, [&](HiveKey& found) -> uint32_t {
    found.setValue(name, type, bytes);
    return success;
  });
}

uint32_t queryValue(Key key, std::string_view name, uint32_t* type, void* data, uint32_t* dataSize) {
  if (data && !dataSize) return invalidParameter;
  HiveKey root;
  HiveKey* found = nullptr;
  if (uint32_t status = readKey(key, root, found)) return status;
  const HiveValue* value = found->findValue(name);
  return value ? copyData(*value, type, data, dataSize) : notFound;
}

uint32_t deleteValue(Key key, std::string_view name) {
  return changeKey(key, [&](HiveKey& found) -> uint32_t { return found.removeValue(name) ? success : notFound; });
}

uint32_t replaceValues(Key key, const std::vector<Value>& values) {
  for (const auto& value : values)
    if (!validValueName(value.name)) return invalidParameter;
  return changeKey(key, [&](HiveKey& found) -> uint32_t {
    found.values.clear();
    for (const auto& value : values) found.setValue(value.name, value.type, value.data);
    return success;
  });
}

uint32_t deleteKey(Key key, std::string_view path) {
  std::vector<std::string> below;
  if (uint32_t status = namesBelow(key, path, below)) return status;
  if (below.empty()) return invalidParameter;
  std::string last = below.back();
  below.pop_back();
  return changeKey(key, [&](HiveKey& found) -> uint32_t {
    HiveKey* parent = findKey(found, below);
    HiveKey* target = parent ? parent->findSubkey(last) : nullptr;
    if (!target) return notFound;
    if (!target->subkeys.empty()) return accessDenied;
    parent->removeSubkey(last);
    return success;
  });
}

uint32_t flushKey(Key key) {
  HiveKey root;
  HiveKey* found = nullptr;
  return readKey(key, root, found);
}

}  // namespace registry
