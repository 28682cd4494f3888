// The registry store: the registry's hives, key tree, typed values and
// operations, kept in files (see docs/registry.md). Every call answers a
// Status (RegistryStatus.h). A key handle names a key by its path in its
// hive; every call reads the hive as it is at that moment, and every change
// is written through to the file before the call returns, safely among
// processes and against crashes (HiveStore.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/HiveTree.h"
#include "platform/registry/RegistryStatus.h"

namespace registry {

struct KeyRecord;
using Key = KeyRecord*;

// The predefined keys: the roots of the four hives. They are always open;
// closing one does nothing.
extern Key const HKEY_CLASSES_ROOT;
extern Key const HKEY_CURRENT_USER;
extern Key const HKEY_LOCAL_MACHINE;
extern Key const HKEY_USERS;

// Value types. Any other type number is stored and answered as well; the
// store never looks inside the bytes.
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;

using Value = HiveValue;

struct KeyInfo {
  std::string keyClass;
  uint32_t subkeyCount = 0;
  uint32_t longestSubkeyName = 0;  // in bytes, without a terminating zero
  uint32_t valueCount = 0;
  uint32_t longestValueName = 0;   // in bytes, without a terminating zero
  uint32_t longestValueData = 0;   // in bytes
};

// Paths are key names separated by "\"; an empty path names the key itself.
// A key name may hold any byte but "\" and zero; a value name any byte but
// zero; "" names the key's default value. Names match without regard to
// ASCII letter case and keep the spelling they were first stored with.

// Opens the existing key at path below parent into *result (closed with
// closeKey). notFound when it does not exist.
uint32_t openKey(Key parent, std::string_view path, Key* result);
// Opens the key at path below parent, creating it and any missing key above
// it. A key created by this call gets keyClass (the keys above it an empty
// class); *created, when given, tells whether the key at path is new.
uint32_t createKey(Key parent, std::string_view path, std::string_view keyClass, Key* result, bool* created = nullptr);
// Releases a handle.
uint32_t closeKey(Key key);
// Class, counts and longest names and data of the key.
uint32_t queryKeyInfo(Key key, KeyInfo* info);

// The name of subkey number index (in the order first created) into name,
// whose size in bytes *nameSize gives, terminating zero included. On
// success *nameSize becomes the name's length without the zero. moreData
// when it does not fit, *nameSize then being the size needed with the zero;
// noMoreItems for an index past the last subkey.
uint32_t enumerateKey(Key key, uint32_t index, char* name, uint32_t* nameSize);
// Value number index: its name as enumerateKey answers subkey names, and
// type and data as queryValue answers them. moreData when the name or the
// data does not fit, with both sizes needed answered; nothing is copied.
uint32_t enumerateValue(Key key, uint32_t index, char* name, uint32_t* nameSize, uint32_t* type, void* data,
                        uint32_t* dataSize);

// Stores size bytes of data under the value name with its type.
uint32_t setValue(Key key, std::string_view name, uint32_t type, const void* data, uint32_t size);
// The value's type and bytes. Without a data buffer, only *dataSize (the
// size of the data) is answered; with one, *dataSize gives its size and
// becomes the size of the data, and moreData means the buffer was too small
// (nothing copied, *dataSize the size needed). notFound when no such value.
uint32_t queryValue(Key key, std::string_view name, uint32_t* type, void* data, uint32_t* dataSize);
// Removes the value; notFound when there is none.
uint32_t deleteValue(Key key, std::string_view name);
// Replaces all values of the key with the given ones in one step: a reader
// sees either every old value or every new one. Of two names that match,
// the later data and the first spelling win.
uint32_t replaceValues(Key key, const std::vector<Value>& values);

// Removes the key at the non-empty path below key. accessDenied when it has
// subkeys; notFound when it does not exist.
uint32_t deleteKey(Key key, std::string_view path);
// Every change is on disk when its call returns; this only checks that the
// key still exists.
uint32_t flushKey(Key key);

}  // namespace registry
