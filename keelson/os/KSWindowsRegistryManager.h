// KSWindowsRegistryManager, the persistent store of the user defaults in
// the registry store: one master key for the user, one subkey per
// persistent domain, one string value per default whose name and data are
// the key's and the value's text property-list forms in UTF-8. It keeps
// nothing but the open master key, so every read sees the registry as it
// is; it answers the operations of KSDefaultsStore.h.
#pragma once

#include "keelson/objects/KSObject.h"
#include "platform/registry/Registry.h"

struct KSString;

struct KSWindowsRegistryManager : KSObject {
  KS_CLASS_FACE(KSWindowsRegistryManager)

  registry::Key _masterKey;  // the open master key, closed at deallocation
  KSString* _masterKeyPath;  // owned

  // Opens (or creates) the master key at path below the user's hive; nil
  // when that fails.
  KSWindowsRegistryManager* initWithPath(KSString* path) {
    return ks::send<KSWindowsRegistryManager*>(this, ks::sel<"initWithPath:">(), path);
  }
};

extern "C" {
// When set, the first creation of the user's master key converts the
// defaults kept under the former key (zero by default).
extern int __KSConvertOldDefaults;
}

// The master key path of the user defaults.
#define KS_USER_DEFAULTS_REGISTRY_PATH "Software\\Brisen\\UserDefaults"
