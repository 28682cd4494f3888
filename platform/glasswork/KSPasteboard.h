// KSPasteboard, a named board that holds data per type for the process:
// the general board of copy and paste, the drag board of drag sessions,
// the find board. A declaration lists the types in the order the writer
// prefers them and names their owner; each type holds data once it is set,
// or is asked of the owner (pasteboard:provideDataForType:) on its first
// read, once. Each declaration counts one more change. Boards are used on
// the application's thread, as the rest of the kit.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSData;
struct KSString;

extern "C" {
// Names of the boards the kit uses.
extern KSString* const KSGeneralPboard;
extern KSString* const KSDragPboard;
extern KSString* const KSFindPboard;
// Types: a plain string (UTF-8 data); file names, an array of paths as a
// property list (KSSerializer's binary form, as every property list here).
extern KSString* const KSStringPboardType;
extern KSString* const KSFilenamesPboardType;
}

namespace gw {
struct PasteboardEntries;
}

struct KSPasteboard : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The board of that name, made on first use and kept for the process;
    // a nil name raises KSInvalidArgumentException.
    Self* pasteboardWithName(KSString* name) {
      return ks::send<Self*>(this, ks::sel<"pasteboardWithName:">(), name);
    }
    Self* generalPasteboard() { return ks::send<Self*>(this, ks::sel<"generalPasteboard">()); }
  };
  KS_CLASS_FACE(KSPasteboard)

  KSString* _name;
  int _changeCount;
  gw::PasteboardEntries* _entries;  // the declared types in order, owned

  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  // Forgets every type and its data and declares types (strings; nil raises
  // KSInvalidArgumentException) for owner (retained until the next
  // declaration; nil: nobody provides). Answers the new change count.
  int declareTypes_owner(KSArray* types, id owner) {
    return ks::send<int>(this, ks::sel<"declareTypes:owner:">(), types, owner);
  }
  // Adds the types not declared yet, provided by owner; the change count
  // stays. Answers it.
  int addTypes_owner(KSArray* types, id owner) {
    return ks::send<int>(this, ks::sel<"addTypes:owner:">(), types, owner);
  }
  int changeCount() { return ks::send<int>(this, ks::sel<"changeCount">()); }
  // The declared types in the declaration's order.
  KSArray* types() { return ks::send<KSArray*>(this, ks::sel<"types">()); }
  // The first type of types (in their order) that the board holds; nil when
  // none. nil types raise KSInvalidArgumentException.
  KSString* availableTypeFromArray(KSArray* types) {
    return ks::send<KSString*>(this, ks::sel<"availableTypeFromArray:">(), types);
  }

  // Setters answer NO for a type that was not declared (nothing is kept);
  // nil data, string or property list raises KSInvalidArgumentException.
  BOOL setData_forType(KSData* data, KSString* type) {
    return ks::send<BOOL>(this, ks::sel<"setData:forType:">(), data, type);
  }
  BOOL setString_forType(KSString* s, KSString* type) {
    return ks::send<BOOL>(this, ks::sel<"setString:forType:">(), s, type);
  }
  BOOL setPropertyList_forType(id plist, KSString* type) {
    return ks::send<BOOL>(this, ks::sel<"setPropertyList:forType:">(), plist, type);
  }
  // Readers answer nil for a type not declared, or whose owner provided
  // nothing; data no property list is read from answers nil (and logs).
  KSData* dataForType(KSString* type) { return ks::send<KSData*>(this, ks::sel<"dataForType:">(), type); }
  KSString* stringForType(KSString* type) { return ks::send<KSString*>(this, ks::sel<"stringForType:">(), type); }
  id propertyListForType(KSString* type) { return ks::send<id>(this, ks::sel<"propertyListForType:">(), type); }
};
