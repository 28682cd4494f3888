// KSCharacterSet, the immutable set of 16-bit characters, and
// KSMutableCharacterSet, its mutable side: the public faces of a class
// cluster whose private classes are in KSCharacterSetClasses.h. A set
// answers characterIsMember: for every character; its bitmap form is 8192
// bytes, character c being bit c mod 8 (least significant first) of byte
// c / 8. The twelve standard sets answer characters up to U+00FF from
// tables compiled into the library.
//
//   KSCharacterSet* digits = KSCharacterSet::class_()->decimalDigitCharacterSet();
//   if (digits->characterIsMember('7')) ...
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSString.h"

struct KSData;
struct KSMutableCharacterSet;
struct KSSetStruct;

// Bytes of the bitmap form.
inline constexpr uint32_t KSCharacterSetBitmapSize = 8192;

struct KSCharacterSet : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The standard sets: shared, never freed.
    KSCharacterSet* controlCharacterSet() { return std_<"controlCharacterSet">(); }
    KSCharacterSet* whitespaceCharacterSet() { return std_<"whitespaceCharacterSet">(); }
    KSCharacterSet* whitespaceAndNewlineCharacterSet() { return std_<"whitespaceAndNewlineCharacterSet">(); }
    KSCharacterSet* decimalDigitCharacterSet() { return std_<"decimalDigitCharacterSet">(); }
    KSCharacterSet* letterCharacterSet() { return std_<"letterCharacterSet">(); }
    KSCharacterSet* lowercaseLetterCharacterSet() { return std_<"lowercaseLetterCharacterSet">(); }
    KSCharacterSet* uppercaseLetterCharacterSet() { return std_<"uppercaseLetterCharacterSet">(); }
    KSCharacterSet* alphanumericCharacterSet() { return std_<"alphanumericCharacterSet">(); }
    KSCharacterSet* nonBaseCharacterSet() { return std_<"nonBaseCharacterSet">(); }
    KSCharacterSet* decomposableCharacterSet() { return std_<"decomposableCharacterSet">(); }
    KSCharacterSet* illegalCharacterSet() { return std_<"illegalCharacterSet">(); }
    KSCharacterSet* punctuationCharacterSet() { return std_<"punctuationCharacterSet">(); }
    // Autoreleased sets; sent to the mutable class they answer concrete,
    // mutable sets.
    Self* characterSetWithRange(KSRange range) {
      return ks::send<Self*>(this, ks::sel<"characterSetWithRange:">(), range);
    }
    Self* characterSetWithCharactersInString(KSString* string) {
      return ks::send<Self*>(this, ks::sel<"characterSetWithCharactersInString:">(), string);
    }
    Self* characterSetWithBitmapRepresentation(KSData* bitmap) {
      return ks::send<Self*>(this, ks::sel<"characterSetWithBitmapRepresentation:">(), bitmap);
    }

    // From a ".bitmap" or ".dict" file; an empty set for anything else.
    KSCharacterSet* characterSetWithContentsOfFile(KSString* path) {
      return ks::send<KSCharacterSet*>(this, ks::sel<"characterSetWithContentsOfFile:">(), path);
    }

    // Debugging texts, autoreleased: a printable image of an 8192-byte
    // bitmap and the ".dict" form of a compact struct; "<NIL>" for null.
    KSString* _dumpBitmapRepresentation(const uint8_t* bits) {
      return ks::send<KSString*>(this, ks::sel<"_dumpBitmapRepresentation:">(), bits);
    }
    KSString* _dumpSetRepresentation(const KSSetStruct* set) {
      return ks::send<KSString*>(this, ks::sel<"_dumpSetRepresentation:">(), set);
    }

   private:
    template <ks::FixedString Name>
    KSCharacterSet* std_() {
      return ks::send<KSCharacterSet*>(this, ks::sel<Name>());
    }
  };
  KS_CLASS_FACE(KSCharacterSet)

  BOOL characterIsMember(unichar c) { return ks::send<BOOL>(this, ks::sel<"characterIsMember:">(), c); }
  // Members counted as the bitmap holds them (a string set counts repeats).
  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  BOOL isEmpty() { return ks::send<BOOL>(this, ks::sel<"isEmpty">()); }
  BOOL isMutable() { return ks::send<BOOL>(this, ks::sel<"isMutable">()); }
  void makeImmutable() { ks::send<void>(this, ks::sel<"makeImmutable">()); }
  // Autoreleased: the complement of the receiver.
  KSCharacterSet* invertedSet() { return ks::send<KSCharacterSet*>(this, ks::sel<"invertedSet">()); }
  // An 8192-byte bitmap of the members: autoreleased, or, for an immutable
  // concrete set, owned by the set and valid while it lives.
  KSData* bitmapRepresentation() { return ks::send<KSData*>(this, ks::sel<"bitmapRepresentation">()); }
  KSCharacterSet* copy() { return ks::send<KSCharacterSet*>(this, ks::sel<"copy">()); }
  KSMutableCharacterSet* mutableCopy() {
    return ks::send<KSMutableCharacterSet*>(this, ks::sel<"mutableCopy">());
  }

  KSCharacterSet* initWithBitmapRepresentation(KSData* bitmap) {
    return ks::send<KSCharacterSet*>(this, ks::sel<"initWithBitmapRepresentation:">(), bitmap);
  }
  KSCharacterSet* initWithCharactersInString(KSString* string) {
    return ks::send<KSCharacterSet*>(this, ks::sel<"initWithCharactersInString:">(), string);
  }
  KSCharacterSet* initWithRange(KSRange range) {
    return ks::send<KSCharacterSet*>(this, ks::sel<"initWithRange:">(), range);
  }
};

struct KSMutableCharacterSet : KSCharacterSet {
  KS_CLASS_FACE(KSMutableCharacterSet)

  void addCharactersInRange(KSRange range) { ks::send<void>(this, ks::sel<"addCharactersInRange:">(), range); }
  void removeCharactersInRange(KSRange range) {
    ks::send<void>(this, ks::sel<"removeCharactersInRange:">(), range);
  }
  void addCharactersInString(KSString* s) { ks::send<void>(this, ks::sel<"addCharactersInString:">(), s); }
  void removeCharactersInString(KSString* s) { ks::send<void>(this, ks::sel<"removeCharactersInString:">(), s); }
  void formUnionWithCharacterSet(KSCharacterSet* other) {
    ks::send<void>(this, ks::sel<"formUnionWithCharacterSet:">(), other);
  }
  void formIntersectionWithCharacterSet(KSCharacterSet* other) {
    ks::send<void>(this, ks::sel<"formIntersectionWithCharacterSet:">(), other);
  }
  void invert() { ks::send<void>(this, ks::sel<"invert">()); }
};

// Leading spaces skipped; "0x" starts hexadecimal digits, otherwise decimal;
// digits are 0-9 and A-F in either case (valued 10-15 in both readings); the
// first other character ends the number. nil gives 0.
uint32_t KSParseIntegerFromString(KSString* string);
