// OVAutoMorphedObject: the runtime class of the Java class that stands for
// persistent objects whose runtime class has no Java class of its own. It
// has neither state nor methods: everything its Java natives reach is the
// root object's (and its control-layer categories'), sent to the wrapped
// object's own class; its six validation natives are written by hand
// (OVAutoMorphedObject.cpp). OVEntity's +_ovAccessJavaEntityLoaded: maps
// such a runtime class to the Java class when its entity loads.
#pragma once

#include "keelson/objects/KSObject.h"

struct OVAutoMorphedObject : KSObject {
  KS_CLASS_FACE(OVAutoMorphedObject)
};
