// VLDeclaration, one entry of a declarations file (.vld): the name a
// template tag uses, the element or component class that stands there and
// its bindings (binding name to VLAssociation; a dictionary, array or data
// literal is stored as it is). A binding "VLDebug" never reaches the
// element: the declaration takes it out, and when it is a constant that is
// not nil (VLDebug = YES) while the application has debugging on, every
// other binding logs the values it moves.
//
//   shop : VLString { value = item.name; VLDebug = YES; }
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSString;

struct VLDeclaration : KSObject {
  KS_CLASS_FACE(VLDeclaration)

  KSString* name_;                // _name, copied
  KSString* type_;                // _type, copied
  KSDictionary* associations_;    // _associations, retained

  // Copies the strings, keeps the dictionary and takes "VLDebug" out of it.
  VLDeclaration* initWithName_type_associations(KSString* name, KSString* type, KSDictionary* associations) {
    return ks::send<VLDeclaration*>(this, ks::sel<"initWithName:type:associations:">(), name, type, associations);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSString* type() { return ks::send<KSString*>(this, ks::sel<"type">()); }
  KSDictionary* associations() { return ks::send<KSDictionary*>(this, ks::sel<"associations">()); }
  void _setDebuggingForAssociations() { ks::send<void>(this, ks::sel<"_setDebuggingForAssociations">()); }
  // "name:type {bindings}\n".
  KSString* stringRepresentation() { return ks::send<KSString*>(this, ks::sel<"stringRepresentation">()); }
};

extern "C" {
// The binding name "VLDebug".
extern KSString* const VLHTMLDebugAttribute;
}
