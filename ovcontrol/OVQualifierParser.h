// OVQualifierParser, the reader of qualifier text such as
// "name like 'Sm?th' and salary > %@": a grammar-driven KSParser whose
// parse methods build the qualifier tree. A parser takes its directive
// values from one source at a time (a typed argument list or a private copy
// of an array, never both), set anew by each format call.
//
//   OVQualifier* q = OVQualifier::class_()->qualifierWithQualifierFormat(ks::str<"salary > %d">(), 1000);
#pragma once

#include "keelson/objects/KSParser.h"
#include "runtime/ks_arglist.h"

typedef uint16_t unichar;
struct KSArray;
struct KSEnumerator;
struct OVQualifier;

struct OVQualifierParser : KSParser {
  template <class Self>
  struct Meta : KSParser::Meta<Self> {
    // Lets casts such as (MyValue)'text' in qualifier text make instances of
    // cls and of its subclasses; the public string, number and date classes
    // are allowed without it. Any other class named in a cast is refused.
    void registerCastableClass(Class cls) { ks::send<void>(this, ks::sel<"registerCastableClass:">(), cls); }
    BOOL isCastableClass(Class cls) { return ks::send<BOOL>(this, ks::sel<"isCastableClass:">(), cls); }
  };
  KS_CLASS_FACE(OVQualifierParser)

  // The directive values not yet taken from a typed argument list; empty
  // when the values come from an array.
  KSArgList _argList;
  // Over a private copy of the argument array; nil when the values come
  // from a list.
  KSEnumerator* _enumerator;

  void setArgArray(KSArray* arguments) { ks::send<void>(this, ks::sel<"setArgArray:">(), arguments); }
  void setArgList(KSArgList arguments) { ks::send<void>(this, ks::sel<"setArgList:">(), arguments); }
  // The value of the directive whose letter follows the "%", or nil.
  id nextArg(unichar letter) { return ks::send<id>(this, ks::sel<"nextArg:">(), letter); }

  // The parse methods the grammar names.
  OVQualifier* parseLogicalExpression() { return ks::send<OVQualifier*>(this, ks::sel<"parseLogicalExpression">()); }
  OVQualifier* parseLogicalExpression_logicalOp(OVQualifier* first, int op) {
    return ks::send<OVQualifier*>(this, ks::sel<"parseLogicalExpression:logicalOp:">(), first, op);
  }
  // 1 for "and", 2 for "or" (consumed), 0 for anything else (not consumed).
  int parseLogicalOp() { return ks::send<int>(this, ks::sel<"parseLogicalOp">()); }
  OVQualifier* qualifierForLogicalOp_qualifierArray(int op, KSArray* qualifiers) {
    return ks::send<OVQualifier*>(this, ks::sel<"qualifierForLogicalOp:qualifierArray:">(), op, qualifiers);
  }
  OVQualifier* parseNotExpression() { return ks::send<OVQualifier*>(this, ks::sel<"parseNotExpression">()); }
  OVQualifier* parseRelOpExpression() { return ks::send<OVQualifier*>(this, ks::sel<"parseRelOpExpression">()); }
  SEL expectSelector() { return ks::send<SEL>(this, ks::sel<"expectSelector">()); }
  id parseVariable() { return ks::send<id>(this, ks::sel<"parseVariable">()); }
  id parseMyNumber() { return ks::send<id>(this, ks::sel<"parseMyNumber">()); }
  id parseNegNumber() { return ks::send<id>(this, ks::sel<"parseNegNumber">()); }
  id parseArgument() { return ks::send<id>(this, ks::sel<"parseArgument">()); }
  id parseNil() { return ks::send<id>(this, ks::sel<"parseNil">()); }
  id parseCastedValueExpression() { return ks::send<id>(this, ks::sel<"parseCastedValueExpression">()); }
};

extern "C" {
// The lock around the shared parser; nil until the process is multithreaded.
extern id _OVQualifierLock;
}

// The qualifier that format reads, autoreleased; nil for a nil or empty
// format. Directive values come from arguments when it is not nil, else
// from list (which may be null: no values). Raises KSParseErrorException.
OVQualifier* qualifierWithFormatAndArgs(KSString* format, const KSArgList* list, KSArray* arguments);
