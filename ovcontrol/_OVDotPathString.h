// _OVDotPathString, a key path that holds its split ready: the text before
// the first dot and the text after it (another _OVDotPathString when it
// holds a dot too, else a plain copy, the last key, which then reaches
// dictionaries and the key-value coding tables as an ordinary string), so
// a walk over the path never scans for dots again. _prefix and _suffix are
// both nil exactly when the path has no dot. It answers every string
// question through _string, its own copy of the whole path.
//
//   KSString* path = ks::str<"department.manager.name">()->_fastDotPathString();   // autoreleased
//   id name = employee->valueForKeyPath(path);
#pragma once

#include "keelson/text/KSString.h"

struct _OVDotPathString : KSString {
  KS_CLASS_FACE(_OVDotPathString)

  KSString* _string;            // the whole path, owned
  KSString* _prefix;            // before the first dot, owned; nil without a dot
  KSString* _suffix;            // after the first dot, owned; nil without a dot

  _OVDotPathString* initWithString(KSString* string) {
    return ks::send<_OVDotPathString*>(this, ks::sel<"initWithString:">(), string);
  }
};
