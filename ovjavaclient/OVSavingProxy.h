// OVSavingProxy, a new or changed object coming back from the desktop
// client: its global ID (temporary for an object the client made), its
// class description, its client attribute values then its client to-one
// destinations' global IDs (OVNull for none), and per to-many key the
// global IDs removed and added. Read, it stands for its server object
// (found, or made and recorded for a temporary global ID); once the whole
// message is read, awakeOVInEditingContext: applies the values under the
// editing context's change tracking and inserts a new object.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSMutableArray;
struct KSMutableDictionary;
struct OVClassDescription;
struct OVEditingContext;
struct OVGlobalID;

struct OVSavingProxy : KSObject {
  KS_CLASS_FACE(OVSavingProxy)

  OVGlobalID* _gid;
  KSMutableArray* _properties;
  OVClassDescription* _classDescription;
  KSMutableDictionary* _toManyDeleted;  // to-many key -> global IDs removed
  KSMutableDictionary* _toManyAdded;    // to-many key -> global IDs added
  id _ov;                               // the server object, retained
  BOOL _insertOVIntoEditingContext;     // _ov was made for this proxy
  id _context;                          // the distribution context that read it, not retained

  OVGlobalID* globalID() { return ks::send<OVGlobalID*>(this, ks::sel<"globalID">()); }
  void awakeOVInEditingContext(OVEditingContext* ec) { ks::send<void>(this, ks::sel<"awakeOVInEditingContext:">(), ec); }
};
