// OVAspectConnector, the layout editor's record of one bound aspect: an
// association (retained) and the name of one of its aspects (copied). Its
// source is the association's object, its destination the group bound to
// the aspect; removing it unbinds the aspect, and replacing either end
// rebinds or moves the association.
//
//   OVAspectConnector* c = OVAspectConnector::class_()->alloc()->initWithAssociation_aspectName(a, str<"value">());
//   c->label();  // "value: name"
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;
struct OVAssociation;
struct OVDisplayGroup;

struct OVAspectConnector : KSObject {
  KS_CLASS_FACE(OVAspectConnector)

  OVAssociation* _association;  // retained; the ivar "association"
  KSString* _aspectName;        // copied; the ivar "aspectName"

  // Raises KSInvalidArgumentException for a nil association or an aspect
  // its class lacks, freeing the receiver.
  OVAspectConnector* initWithAssociation_aspectName(OVAssociation* association, KSString* aspect) {
    return ks::send<OVAspectConnector*>(this, ks::sel<"initWithAssociation:aspectName:">(), association, aspect);
  }
  OVAssociation* association() { return ks::send<OVAssociation*>(this, ks::sel<"association">()); }
  KSString* aspectName() { return ks::send<KSString*>(this, ks::sel<"aspectName">()); }
  KSString* destinationKey() { return ks::send<KSString*>(this, ks::sel<"destinationKey">()); }
  // "aspect: key".
  KSString* label() { return ks::send<KSString*>(this, ks::sel<"label">()); }
  id source() { return ks::send<id>(this, ks::sel<"source">()); }
  OVDisplayGroup* destination() { return ks::send<OVDisplayGroup*>(this, ks::sel<"destination">()); }
  void establishConnection() { ks::send<void>(this, ks::sel<"establishConnection">()); }
  // The editor took the connection away: the aspect is bound to nothing.
  void removed() { ks::send<void>(this, ks::sel<"removed">()); }
  void replaceObject_withObject(id old, id replacement) {
    ks::send<void>(this, ks::sel<"replaceObject:withObject:">(), old, replacement);
  }
};
