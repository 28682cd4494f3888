// The concrete attributed strings, what allocating the two cluster classes
// yields, and the mutable-string view of a mutable one. A concrete string
// keeps its own string and a run array of attribute dictionaries covering
// exactly its characters (the immutable class may keep no run array: then
// every character has the empty dictionary). Runs hold only dictionaries
// that passed through the attribute dictionary class's newWithDictionary:.
#pragma once

#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSRLEArray.h"

struct KSConcreteAttributedString : KSAttributedString {
  KS_CLASS_FACE(KSConcreteAttributedString)
  KS_INIT_AS_FACE(KSAttributedString, initWithString)
  KS_INIT_AS_FACE(KSAttributedString, initWithString_attributes)
  KS_INIT_AS_FACE(KSAttributedString, initWithAttributedString)

  KSString* string_;       // the receiver's own copy
  KSRLEArray* attributes;  // nil when no character has attributes
};

struct KSConcreteMutableAttributedString : KSMutableAttributedString {
  KS_CLASS_FACE(KSConcreteMutableAttributedString)
  KS_INIT_AS_FACE(KSAttributedString, initWithString)
  KS_INIT_AS_FACE(KSAttributedString, initWithString_attributes)
  KS_INIT_AS_FACE(KSAttributedString, initWithAttributedString)

  KSMutableString* mutableString_;
  KSMutableRLEArray* mutableAttributes;
  uint8_t attributeFixingDisabled;  // kept for subclasses; nothing here reads it
};

// Every edit made through it goes to the attributed string, so the
// attributes stay in step with the text.
struct KSMutableStringProxyForMutableAttributedString : KSMutableString {
  KS_CLASS_FACE(KSMutableStringProxyForMutableAttributedString)

  KSMutableAttributedString* mutableAttributedString;  // retained

  KSMutableStringProxyForMutableAttributedString* initWithMutableAttributedString(KSMutableAttributedString* s) {
    return ks::send<KSMutableStringProxyForMutableAttributedString*>(
        this, ks::sel<"initWithMutableAttributedString:">(), s);
  }
};

extern "C" {
// The attribute dictionary class: the class named "KSAttributeDictionary"
// when the process has one, else KSSimpleAttributeDictionary; fixed on
// first use unless replaced with _setAttributedDictionaryClass:.
Class _KSAttributeDictionaryClass(void);
// Reads an archived attributed string (see KSAttributedString+Coding.cpp)
// into a mutable one; answers YES. A damaged archive raises
// KSInconsistentArchiveException.
BOOL _KSReadMutableAttributedStringWithCoder(KSCoder* coder, KSMutableAttributedString* string);
}

namespace ks {
// An owned attribute dictionary with dictionary's entries (the attribute
// dictionary class's newWithDictionary:).
KSDictionary* newAttributeDictionary(KSDictionary* dictionary);
// The attribute dictionary class's shared empty dictionary, not retained.
KSDictionary* emptyAttributeDictionary();
// Calls f(dictionary, range) for each effective run of string over range,
// each run cut to the range.
template <class F>
void forEachRun(KSAttributedString* string, KSRange range, F f) {
  uint32_t end = range.location + range.length;
  for (uint32_t p = range.location; p < end;) {
    KSRange run;
    KSDictionary* d = string->attributesAtIndex_effectiveRange(p, &run);
    uint32_t runEnd = run.location + run.length < end ? run.location + run.length : end;
    f(d, KSMakeRange(p, runEnd - p));
    p = runEnd;
  }
}
}  // namespace ks

namespace ks {
// A new run array in zone with source's runs, each dictionary passed
// through the attribute dictionary class.
KSMutableRLEArray* copyAttributeRuns(KSAttributedString* source, KSZone* zone);
// The run array source keeps (nil when it keeps none or is no concrete string).
KSRLEArray* sharedAttributeRuns(KSAttributedString* source);
}  // namespace ks
