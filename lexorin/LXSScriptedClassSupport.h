// The names and type strings of the methods a scripted class or a script
// category installs: every argument and every result is an object, so a
// method's type string follows from its number of arguments alone. Type
// strings keep their 4-byte offsets ("@12@8:12@16"); the runtime computes
// the frame's own offsets from the codes, not from these digits.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSDictionary;
struct KSString;

extern "C" {
// The number of colons in a method name.
uint32_t LXSMethodArgumentCount(KSString* methodName);
// The unique type string of a method of count object arguments answering
// an object: "@8@8:12", "@12@8:12@16", "@16@8:12@16@20", ...
const char* LXSTypeForObjectMethod(uint32_t count);
// The same answering nothing: "v8@8:12", "v12@8:12@16", ...
const char* LXSTypeForVoidMethod(uint32_t count);
// "setFoo:" for "foo" (the first character upper-cased by C toupper); nil
// for an empty or nil key.
KSString* LXSSetMethodForKey(KSString* key);
// Whether methodName ("setFoo:") sets one of the variables (a dictionary
// keyed by variable name): foo or Foo.
BOOL LXSIsMethodSetter(KSString* methodName, KSDictionary* variables);
}
