// The connectors of interface files. A connector names a source, a
// destination and a label; establishConnection makes the link when the
// file is loaded. An outlet connector sets the source's outlet named by the
// label to the destination: through the setter (setLabel:) when the source
// answers it, else the instance variable of that name (or with a leading
// underscore), which must hold an object. A control connector makes the
// destination the source's target and the label, a selector's name, its
// action. replaceObject:withObject: puts an object in place of another at
// either end, as the loader does for placeholders and instantiated objects.
// Connectors retain both ends and the label.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;

struct KSNibConnector : KSObject {
  KS_CLASS_FACE(KSNibConnector)

  id _source;
  id _destination;
  KSString* _label;

  KSNibConnector* initWithSource_destination_label(id source, id destination, KSString* label) {
    return ks::send<KSNibConnector*>(this, ks::sel<"initWithSource:destination:label:">(), source, destination, label);
  }
  id source() { return ks::send<id>(this, ks::sel<"source">()); }
  id destination() { return ks::send<id>(this, ks::sel<"destination">()); }
  KSString* label() { return ks::send<KSString*>(this, ks::sel<"label">()); }
  void setSource(id source) { ks::send<void>(this, ks::sel<"setSource:">(), source); }
  void setDestination(id destination) { ks::send<void>(this, ks::sel<"setDestination:">(), destination); }
  void setLabel(KSString* label) { ks::send<void>(this, ks::sel<"setLabel:">(), label); }
  void replaceObject_withObject(id old, id replacement) {
    ks::send<void>(this, ks::sel<"replaceObject:withObject:">(), old, replacement);
  }
  // Raises KSInvalidArgumentException (naming the label and the source's
  // class) when the link cannot be made; the base class makes none.
  void establishConnection() { ks::send<void>(this, ks::sel<"establishConnection">()); }
  // nil when establishConnection would succeed, else why not: the loader
  // asks every connector before it connects any.
  KSString* _connectionProblem() { return ks::send<KSString*>(this, ks::sel<"_connectionProblem">()); }
};

struct KSNibOutletConnector : KSNibConnector {
  KS_CLASS_FACE(KSNibOutletConnector)
};

struct KSNibControlConnector : KSNibConnector {
  KS_CLASS_FACE(KSNibControlConnector)
};
