// KSNonsavingDefaultsManager, the defaults store used when the registry
// cannot be opened: the persistent domains kept in memory for the life of
// the object, never written anywhere. It answers the operations of
// KSDefaultsStore.h.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSMutableDictionary;

struct KSNonsavingDefaultsManager : KSObject {
  KS_CLASS_FACE(KSNonsavingDefaultsManager)

  KSMutableDictionary* _domains;  // domain name to its mutable dictionary; owned
};
