// OVSQLQualifier, a qualifier holding SQL text parsed against an entity: its
// words that name properties of the entity become those attributes, the
// rest stays text, and the whole is written into a WHERE clause element by
// element. The text is raw SQL by design and is never to be built from
// request data; the formatted arguments of initWithEntity:qualifierFormat:
// are values and can never change the statement (a string outside quotes is
// written as a literal by the expression class, one inside quotes has its
// quotes doubled). Unlike other qualifiers it changes in place through the
// editing operations of the earlier interface, so copy makes a new one.
//
//   OVSQLQualifier* q = OVSQLQualifier::class_()->alloc()->initWithEntity_qualifierFormat(
//       emp, ks::str<"name = %@">(), someName);
//   q->conjoinWithQualifier(other);
#pragma once

#include "ovcontrol/OVQualifier.h"
#include "runtime/ks_arglist.h"

struct KSMutableDictionary;
struct KSString;
struct OVEntity;
struct OVExpressionArray;
struct OVSQLExpression;

enum : uint32_t {
  OVSQLQualifierUsesDistinct = 1u << 0,  // the other bits are reserved, zero
};

struct OVSQLQualifier : OVQualifier {
  KS_CLASS_FACE(OVSQLQualifier)

  OVEntity* _entity;             // retained; what the text was parsed against
  OVExpressionArray* _contents;  // retained; nil for an empty text
  uint32_t _flags;

  // Format directives as the entity's description reader takes them: "%@",
  // "%d", "%f", "%s" and "%A" (a property name). A format that reads as one
  // single element rather than an expression raises KSParseErrorException.
  template <class... A>
  OVSQLQualifier* initWithEntity_qualifierFormat(OVEntity* entity, KSString* format, A... arguments) {
    return ks::send<OVSQLQualifier*>(this, ks::sel<"initWithEntity:qualifierFormat:">(), entity, format,
                                     ks::ArgPack<A...>(arguments...).list());
  }
  OVSQLQualifier* copy() { return ks::send<OVSQLQualifier*>(this, ks::sel<"copy">()); }
  OVSQLQualifier* copyWithZone(KSZone* zone) {
    return ks::send<OVSQLQualifier*>(this, ks::sel<"copyWithZone:">(), zone);
  }
  BOOL isEmpty() { return ks::send<BOOL>(this, ks::sel<"isEmpty">()); }
  // The contents written for the expression; nil when empty.
  KSString* valueForSQLExpression(OVSQLExpression* expression) {
    return ks::send<KSString*>(this, ks::sel<"valueForSQLExpression:">(), expression);
  }
  // sqlStringForSQLExpression: answers the same.
  // "entity" (the entity's name) and "contents", each only when set.
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  OVExpressionArray* _contents_() { return ks::send<OVExpressionArray*>(this, ks::sel<"_contents">()); }
  void _setContents(OVExpressionArray* contents) { ks::send<void>(this, ks::sel<"_setContents:">(), contents); }

  // ---- From the category OVF1_Compatibility (OVSQLQualifier+Compatibility.cpp):
  // the text edited in place. The argument must have been parsed against
  // an entity of the same name (KSInvalidArgumentException otherwise).
  void conjoinWithQualifier(OVSQLQualifier* other) {
    ks::send<void>(this, ks::sel<"conjoinWithQualifier:">(), other);
  }
  void disjoinWithQualifier(OVSQLQualifier* other) {
    ks::send<void>(this, ks::sel<"disjoinWithQualifier:">(), other);
  }
  void _joinWithQualifier_operator(OVSQLQualifier* other, KSString* op) {
    ks::send<void>(this, ks::sel<"_joinWithQualifier:operator:">(), other, op);
  }
  void negate() { ks::send<void>(this, ks::sel<"negate">()); }
  void setUsesDistinct(BOOL flag) { ks::send<void>(this, ks::sel<"setUsesDistinct:">(), flag); }
};
