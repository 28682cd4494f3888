// KSAttributedString and KSMutableAttributedString: strings whose every
// character carries an attribute dictionary; neighbouring characters with
// the same dictionary form a run. Both are class clusters: allocating them
// yields the concrete classes of KSConcreteAttributedString.h. Everything
// here rests on two primitives (string, attributesAtIndex:effectiveRange:;
// for the mutable side also replaceCharactersInRange:withString: and
// setAttributes:range:), so a subclass elsewhere implements only those.
//
//   KSMutableAttributedString* s = KSMutableAttributedString::class_()->alloc()->initWithString(text);
//   s->addAttribute_value_range(key, value, KSMakeRange(0, 3));
//   KSRange run;
//   KSDictionary* attributes = s->attributesAtIndex_effectiveRange(1, &run);
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"

struct KSCoder;
struct KSDictionary;
struct KSMutableAttributedString;
struct KSMutableString;
struct KSRLEArray;
struct KSString;

struct KSAttributedString : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Replaces the attribute dictionary class the concrete classes use
    // (looked up by the name "KSAttributeDictionary" on first use, else
    // KSSimpleAttributeDictionary).
    void _setAttributedDictionaryClass(Class cls) {
      ks::send<void>(this, ks::sel<"_setAttributedDictionaryClass:">(), cls);
    }
  };
  KS_CLASS_FACE(KSAttributedString)

  // ---- Primitives.
  KSString* string() { return ks::send<KSString*>(this, ks::sel<"string">()); }
  // The dictionary of the character at index and, through range, its run.
  KSDictionary* attributesAtIndex_effectiveRange(uint32_t index, KSRange* range) {
    return ks::send<KSDictionary*>(this, ks::sel<"attributesAtIndex:effectiveRange:">(), index, range);
  }

  uint32_t length() { return ks::send<uint32_t>(this, ks::sel<"length">()); }
  id attribute_atIndex_effectiveRange(id key, uint32_t index, KSRange* range) {
    return ks::send<id>(this, ks::sel<"attribute:atIndex:effectiveRange:">(), key, index, range);
  }
  // The dictionary at index and the longest stretch inside limit over
  // which the dictionaries are equal to it.
  KSDictionary* attributesAtIndex_longestEffectiveRange_inRange(uint32_t index, KSRange* range, KSRange limit) {
    return ks::send<KSDictionary*>(this, ks::sel<"attributesAtIndex:longestEffectiveRange:inRange:">(), index, range,
                                   limit);
  }
  id attribute_atIndex_longestEffectiveRange_inRange(id key, uint32_t index, KSRange* range, KSRange limit) {
    return ks::send<id>(this, ks::sel<"attribute:atIndex:longestEffectiveRange:inRange:">(), key, index, range,
                        limit);
  }
  // Autoreleased; a range past the end raises KSRangeException.
  KSAttributedString* attributedSubstringFromRange(KSRange range) {
    return ks::send<KSAttributedString*>(this, ks::sel<"attributedSubstringFromRange:">(), range);
  }
  // Autoreleased: every run with dictionary's entries added where the run lacks them.
  KSAttributedString* attributedStringByWeaklyAddingAttributes(KSDictionary* dictionary) {
    return ks::send<KSAttributedString*>(this, ks::sel<"attributedStringByWeaklyAddingAttributes:">(), dictionary);
  }
  BOOL isEqualToAttributedString(KSAttributedString* other) {
    return ks::send<BOOL>(this, ks::sel<"isEqualToAttributedString:">(), other);
  }
  KSAttributedString* copy() { return ks::send<KSAttributedString*>(this, ks::sel<"copy">()); }
  KSMutableAttributedString* mutableCopy() {
    return ks::send<KSMutableAttributedString*>(this, ks::sel<"mutableCopy">());
  }
  KSAttributedString* copyWithZone(KSZone* zone) {
    return ks::send<KSAttributedString*>(this, ks::sel<"copyWithZone:">(), zone);
  }
  KSMutableAttributedString* mutableCopyWithZone(KSZone* zone) {
    return ks::send<KSMutableAttributedString*>(this, ks::sel<"mutableCopyWithZone:">(), zone);
  }

  // ---- Initializers of the concrete classes.
  KSAttributedString* initWithString(KSString* string) {
    return ks::send<KSAttributedString*>(this, ks::sel<"initWithString:">(), string);
  }
  KSAttributedString* initWithString_attributes(KSString* string, KSDictionary* attributes) {
    return ks::send<KSAttributedString*>(this, ks::sel<"initWithString:attributes:">(), string, attributes);
  }
  KSAttributedString* initWithAttributedString(KSAttributedString* other) {
    return ks::send<KSAttributedString*>(this, ks::sel<"initWithAttributedString:">(), other);
  }
  KSAttributedString* initWithCoder(KSCoder* coder) {
    return ks::send<KSAttributedString*>(this, ks::sel<"initWithCoder:">(), coder);
  }
  // The run array of a concrete class (nil when it keeps none), for sharing.
  KSRLEArray* _runArrayHoldingAttributes() {
    return ks::send<KSRLEArray*>(this, ks::sel<"_runArrayHoldingAttributes">());
  }
};

struct KSMutableAttributedString : KSAttributedString {
  KS_CLASS_FACE(KSMutableAttributedString)
  KS_INIT_AS_FACE(KSAttributedString, initWithString)
  KS_INIT_AS_FACE(KSAttributedString, initWithString_attributes)
  KS_INIT_AS_FACE(KSAttributedString, initWithAttributedString)
  KS_INIT_AS_FACE(KSAttributedString, initWithCoder)

  // ---- Primitives.
  void replaceCharactersInRange_withString(KSRange range, KSString* string) {
    ks::send<void>(this, ks::sel<"replaceCharactersInRange:withString:">(), range, string);
  }
  void setAttributes_range(KSDictionary* attributes, KSRange range) {
    ks::send<void>(this, ks::sel<"setAttributes:range:">(), attributes, range);
  }

  // An autoreleased mutable string whose edits go to the receiver.
  KSMutableString* mutableString() { return ks::send<KSMutableString*>(this, ks::sel<"mutableString">()); }
  void addAttribute_value_range(id key, id value, KSRange range) {
    ks::send<void>(this, ks::sel<"addAttribute:value:range:">(), key, value, range);
  }
  void addAttributes_range(KSDictionary* attributes, KSRange range) {
    ks::send<void>(this, ks::sel<"addAttributes:range:">(), attributes, range);
  }
  void addAttributesWeakly_range(KSDictionary* attributes, KSRange range) {
    ks::send<void>(this, ks::sel<"addAttributesWeakly:range:">(), attributes, range);
  }
  void removeAttribute_range(id key, KSRange range) {
    ks::send<void>(this, ks::sel<"removeAttribute:range:">(), key, range);
  }
  void replaceCharactersInRange_withAttributedString(KSRange range, KSAttributedString* string) {
    ks::send<void>(this, ks::sel<"replaceCharactersInRange:withAttributedString:">(), range, string);
  }
  void insertAttributedString_atIndex(KSAttributedString* string, uint32_t index) {
    ks::send<void>(this, ks::sel<"insertAttributedString:atIndex:">(), string, index);
  }
  void appendAttributedString(KSAttributedString* string) {
    ks::send<void>(this, ks::sel<"appendAttributedString:">(), string);
  }
  void deleteCharactersInRange(KSRange range) { ks::send<void>(this, ks::sel<"deleteCharactersInRange:">(), range); }
  void setAttributedString(KSAttributedString* string) {
    ks::send<void>(this, ks::sel<"setAttributedString:">(), string);
  }
  // Bracket the range operations, so that subclasses can group changes.
  void beginEditing() { ks::send<void>(this, ks::sel<"beginEditing">()); }
  void endEditing() { ks::send<void>(this, ks::sel<"endEditing">()); }
  // Sent by the concrete class after each change: mask 1 attributes, 2
  // characters; range as it was before; the change of length.
  void edited_range_changeInLength(uint32_t mask, KSRange range, int32_t delta) {
    ks::send<void>(this, ks::sel<"edited:range:changeInLength:">(), mask, range, delta);
  }
};
