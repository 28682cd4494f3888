// Translations between the runtime's raw forms (selectors, classes, method
// records, protocols) and the base library's objects and strings.
#pragma once

#include "runtime/obrt.h"

struct KSString;

extern "C" {

// A new string of the selector's name; nil raises KSInvalidArgumentException.
KSString* KSStringFromSelector(SEL sel);
// The selector named by the string.
SEL KSSelectorFromString(KSString* name);
// The class named by the string: the runtime's, else the hook's, else nil.
Class KSClassFromString(KSString* name);
// A new string of the class's name.
KSString* KSStringFromClass(Class cls);
// YES when the class or a superclass lists a protocol that conforms to protocol.
BOOL _KSClassConformsToProtocol(Class cls, Protocol* protocol);
// The class's implementation of sel (the forwarding entry when none).
IMP _KSIMPForSelector(Class cls, SEL sel);
// The object's implementation of sel; the generic send entry when only
// forwarding would answer, so that calling the result forwards.
IMP _KSIMPForObjectAndSelector(id object, SEL sel);
// The object's implementation of the named selector, or nil when only forwarding would answer.
IMP _KSImplementationForObjectAndSelector(id object, const char* name);
// The declared description of sel (protocols first), else the implemented
// method's record, else nil.
obrt_method_description* _KSMethodDescriptionForSelector(Class cls, SEL sel);
// Supplies classes the runtime does not know (nil by default).
extern Class (*_KSAltClassNameFromString)(KSString* name);
}
