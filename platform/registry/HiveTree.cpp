// Lookup and change of keys and values in a hive held in memory. Order of
// first storage is kept so that enumeration by index is stable between
// calls as long as nothing is added or removed.
#include "platform/registry/HiveTree.h"

#include <algorithm>

#include "platform/registry/RegistryNames.h"

namespace registry {

HiveKey* HiveKey::findSubkey(std::string_view wanted) const {
  for (const auto& subkey : subkeys)
    if (sameName(subkey->name, wanted)) return subkey.get();
  return nullptr;
}

HiveValue* HiveKey::findValue(std::string_view wanted) {
  for (auto& value : values)
    if (sameName(value.name, wanted)) return &value;
  return nullptr;
}

HiveKey& HiveKey::addSubkey(std::string_view subkeyName, std::string_view subkeyClass) {
  auto key = std::make_unique<HiveKey>();
  key->name = subkeyName;
  key->keyClass = subkeyClass;
  subkeys.push_back(std::move(key));
  return *subkeys.back();
}

void HiveKey::setValue(std::string_view valueName, uint32_t valueType, std::string_view bytes) {
  HiveValue* value = findValue(valueName);
  if (!value) {
    values.push_back(HiveValue{std::string(valueName), 0, {}});
    value = &values.back();
  }
  value->type = valueType;
  value->data = bytes;
}

bool HiveKey::removeValue(std::string_view valueName) {
  auto found = std::find_if(values.begin(), values.end(), [&](const HiveValue& v) { return sameName(v.name, valueName); });
  if (found == values.end()) return false;
  values.erase(found);
  return true;
}

bool HiveKey::removeSubkey(std::string_view subkeyName) {
  auto found = std::find_if(subkeys.begin(), subkeys.end(), [&](const auto& k) { return sameName(k->name, subkeyName); });
  if (found == subkeys.end()) return false;
  subkeys.erase(found);
  return true;
}

HiveKey* findKey(HiveKey& root, const std::vector<std::string>& path) {
  HiveKey* key = &root;
  for (const auto& name : path) {
    key = key->findSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

}  // namespace registry
