// KSNibContents, the root record of an interface file: its top-level
// objects, a name for each named object, the connectors, and placeholders
// (KSNibPlaceholder) standing for the objects the loader is given, the
// owner under "KSOwner". An interface file "Name.nib" is one typed-stream
// archive of a KSNibContents; writeToFile: makes one from code.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;

extern "C" {
// The name of the owner's placeholder and of its entry in a name table.
extern KSString* const KSNibOwner;
// A mutable array under this key of a name table receives (and then owns)
// the loaded top-level objects; without it the load keeps them for good.
extern KSString* const KSNibTopLevelObjects;
}

struct KSNibPlaceholder : KSObject {
  KS_CLASS_FACE(KSNibPlaceholder)

  KSString* _name;

  KSNibPlaceholder* initWithName(KSString* name) {
    return ks::send<KSNibPlaceholder*>(this, ks::sel<"initWithName:">(), name);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
};

struct KSNibContents : KSObject {
  KS_CLASS_FACE(KSNibContents)

  KSArray* _objects;      // top level, in order
  KSDictionary* _names;   // name -> object
  KSArray* _connectors;

  // The three, held as they are (nil: empty); a connector that does not
  // answer establishConnection raises KSInvalidArgumentException.
  KSNibContents* initWithObjects_names_connectors(KSArray* objects, KSDictionary* names, KSArray* connectors) {
    return ks::send<KSNibContents*>(this, ks::sel<"initWithObjects:names:connectors:">(), objects, names, connectors);
  }
  KSArray* objects() { return ks::send<KSArray*>(this, ks::sel<"objects">()); }
  KSDictionary* names() { return ks::send<KSDictionary*>(this, ks::sel<"names">()); }
  KSArray* connectors() { return ks::send<KSArray*>(this, ks::sel<"connectors">()); }
  // Archives the record to path atomically; YES when written.
  BOOL writeToFile(KSString* path) { return ks::send<BOOL>(this, ks::sel<"writeToFile:">(), path); }
};
