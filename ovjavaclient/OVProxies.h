// The proxies a server object travels as: OVCompleteProxy carries its
// global ID, class description and client values (the client attribute
// keys' values, then the client to-one destinations' global IDs, OVNull for
// none) the first time; OVReferenceProxy its global ID alone afterwards,
// keeping its reference number for the session. Both answer isOVProxy.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSMutableArray;
struct OVClassDescription;
struct OVGlobalID;

struct OVReferenceProxy : KSObject {
  KS_CLASS_FACE(OVReferenceProxy)

  OVGlobalID* _gid;  // retained

  OVReferenceProxy* initWithGlobalID(OVGlobalID* gid) {
    return ks::send<OVReferenceProxy*>(this, ks::sel<"initWithGlobalID:">(), gid);
  }
  OVGlobalID* globalID() { return ks::send<OVGlobalID*>(this, ks::sel<"globalID">()); }
};

struct OVCompleteProxy : KSObject {
  KS_CLASS_FACE(OVCompleteProxy)

  OVGlobalID* _gid;
  OVClassDescription* _classDescription;
  KSMutableArray* _properties;
  KSMutableArray* _toOneClassDescriptions;

  // The object's values read now, through its editing context's global IDs.
  OVCompleteProxy* initWithGlobalID_orventObject(OVGlobalID* gid, id object) {
    return ks::send<OVCompleteProxy*>(this, ks::sel<"initWithGlobalID:orventObject:">(), gid, object);
  }
};
