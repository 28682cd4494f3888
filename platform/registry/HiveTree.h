// The in-memory form of one hive: a tree of keys, each with a class text,
// its values and its subkeys, both in the order they were first stored.
// Among the siblings of one key no two subkey names and among the values of
// one key no two value names are equal without regard to ASCII letter case;
// a name keeps the spelling it was first stored with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

struct HiveValue {
  std::string name;
  uint32_t type = 0;
  std::string data;  // the bytes exactly as written
};

struct HiveKey {
  std::string name;
  std::string keyClass;
  std::vector<HiveValue> values;
  std::vector<std::unique_ptr<HiveKey>> subkeys;

  // The subkey or value of that name (any letter case), or null.
  HiveKey* findSubkey(std::string_view wanted) const;
  HiveValue* findValue(std::string_view wanted);
  // Adds a subkey with that spelling; the caller has made sure none exists.
  HiveKey& addSubkey(std::string_view subkeyName, std::string_view subkeyClass);
  // Sets the value: a new name is appended, an existing one keeps its
  // spelling and its place and takes the new type and bytes.
  void setValue(std::string_view valueName, uint32_t valueType, std::string_view bytes);
  // Removes the value or subkey of that name; false when there is none.
  bool removeValue(std::string_view valueName);
  bool removeSubkey(std::string_view subkeyName);
};

// The key reached from root by the names of path, each compared without
// regard to letter case; null when one of them is missing.
HiveKey* findKey(HiveKey& root, const std::vector<std::string>& path);

}  // namespace registry
