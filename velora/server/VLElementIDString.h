// VLElementIDString, the dot-separated element ID ("0.3.1.2") that a
// context advances while the dynamic elements walk a page: a mutable string
// whose text lives in one byte buffer, edited in place at its end. The
// buffer always holds the text's bytes and one terminating NUL, so the
// string's length is the buffer's length minus one and the empty ID is the
// NUL alone. Components are decimal numbers in practice, but any text may be
// appended as one.
//
//   VLElementIDString* id = VLElementIDString::class_()->alloc()->init();
//   id->appendZeroElementIDComponent();      // "0"
//   id->incrementLastElementIDComponent();   // "1"
#pragma once

#include "keelson/text/KSMutableString.h"

struct KSMutableData;

struct VLElementIDString : KSMutableString {
  KS_CLASS_FACE(VLElementIDString)
  KS_INIT_AS_FACE(KSString, initWithCString)
  KS_INIT_AS_FACE(KSString, initWithCString_length)

  KSMutableData* _cStringData;  // the text's bytes, then one NUL

  // The five element ID edits (category VLElementIDManipulation) are
  // declared on KSMutableString, which has them for every mutable string.
};

namespace vl {
// The three edits a page walk makes around every element, made on eid
// without a send while its class answers them with VLElementIDString's own
// methods, else sent. The increment is made times times over, as that many
// single increments would make it.
void appendZeroElementIDComponentTo(VLElementIDString* eid);
void incrementLastElementIDComponentOf(VLElementIDString* eid, uint32_t times = 1);
void deleteLastElementIDComponentOf(VLElementIDString* eid);
// Whether cls is VLElementIDString answering the walk's three edits with
// its own methods, so that they may be made on the buffer in place
// (VLElementIDStringInPlace.h). The answer holds until the runtime's
// dispatch changes.
bool elementIDStringEditsAsHere(Class cls);
// The ID's text as _fastCStringContents and cStringLength answer it, read
// from its buffer while its class answers them with VLElementIDString's own
// methods, else sent; false when it has no bytes at hand.
bool elementIDBytes(VLElementIDString* eid, const char** bytes, uint32_t* length);
}  // namespace vl
