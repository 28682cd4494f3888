// OVExpressionArray, the parsed form of definitions and SQL qualifier texts:
// an ordered list of parts (attributes, relationships, nested expression
// arrays, strings, numbers, the null object) joined by an infix between
// non-empty parts and enclosed by a prefix and a suffix. The parts live in
// _array, never nil; prefix, infix and suffix are owned copies, never nil.
//
//   OVExpressionArray* sum = OVExpressionArray::class_()->alloc()->initWithPrefix_infix_suffix(
//       ks::str<"(">(), ks::str<" + ">(), ks::str<")">());
//   sum->addObject(a); sum->addObject(b);
//   KSString* text = sum->valueForSQLExpression(nil);   // "(a + b)"
#pragma once

#include "keelson/collections/KSMutableArray.h"

struct KSString;

struct OVExpressionArray : KSMutableArray {
  KS_CLASS_FACE(OVExpressionArray)
  KS_INIT_AS_FACE(KSMutableArray, initWithCapacity)
  KS_INIT_AS_FACE(KSMutableArray, initWithObjects_count)
  KS_INIT_AS_FACE(KSMutableArray, initWithArray)
  KS_INIT_AS_FACE(KSMutableArray, initWithArray_copyItems)

  KSString* _prefix;
  KSString* _infix;
  KSString* _suffix;
  KSMutableArray* _array;  // the parts, retained

  OVExpressionArray* initWithPrefix_infix_suffix(KSString* prefix, KSString* infix, KSString* suffix) {
    return ks::send<OVExpressionArray*>(this, ks::sel<"initWithPrefix:infix:suffix:">(), prefix, infix, suffix);
  }
  KSString* prefix() { return ks::send<KSString*>(this, ks::sel<"prefix">()); }
  KSString* infix() { return ks::send<KSString*>(this, ks::sel<"infix">()); }
  KSString* suffix() { return ks::send<KSString*>(this, ks::sel<"suffix">()); }
  void setPrefix(KSString* prefix) { ks::send<void>(this, ks::sel<"setPrefix:">(), prefix); }
  void setInfix(KSString* infix) { ks::send<void>(this, ks::sel<"setInfix:">(), infix); }
  void setSuffix(KSString* suffix) { ks::send<void>(this, ks::sel<"setSuffix:">(), suffix); }
  // Replaces the parts array itself (retained, not copied).
  void _setArray(KSMutableArray* array) { ks::send<void>(this, ks::sel<"_setArray:">(), array); }
  // Owned by the caller: the same prefix, infix and suffix; parts that can
  // copy themselves copied, attributes and relationships shared.
  OVExpressionArray* copy() { return ks::send<OVExpressionArray*>(this, ks::sel<"copy">()); }
  OVExpressionArray* copyWithZone(KSZone* zone) {
    return ks::send<OVExpressionArray*>(this, ks::sel<"copyWithZone:">(), zone);
  }
  // True when a part is object itself, or a nested expression array holds
  // it at any depth.
  BOOL referencesObject(id object) { return ks::send<BOOL>(this, ks::sel<"referencesObject:">(), object); }
  // Not empty and the first part is a relationship.
  BOOL _isPropertyPath() { return ks::send<BOOL>(this, ks::sel<"_isPropertyPath">()); }
  // The text of the parts, or with an SQL expression (any object answering
  // sqlStringForAttribute: and sqlStringForAttributePath:) their SQL; nil
  // when no part gives anything.
  KSString* valueForSQLExpression(id sqlExpression) {
    return ks::send<KSString*>(this, ks::sel<"valueForSQLExpression:">(), sqlExpression);
  }
};

namespace ov {

// What any part of an expression answers to valueForSQLExpression:; nil
// for a nil part.
KSString* sqlValueOf(id part, id sqlExpression);

}  // namespace ov
