// Where a parsed node's text came from. A source answers the whole text,
// the grammar unit it is parsed as and the flavour; ranged sources pick a
// character range or a line range (lines counted from 0) of the whole text
// of their unqualified source, never of another ranged source. Parsers
// give every statement such a range, which the debugger, tracing and
// editors use to show and find its text. Every parsed statement holds a
// ranged source, so sources count their references in their own field, as
// the tree's nodes do (LXSStatement.h).
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"

struct KSArray;
struct KSString;
struct LXSScriptFlavor;
struct LXSStatement;

struct LXSSource : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The first statement, the given one or one beneath it, whose range
    // begins in range (a line range when isLineRange); nil when none does.
    LXSStatement* firstStatementForStatement_range_isLineRange(LXSStatement* statement, KSRange range,
                                                               BOOL isLineRange) {
      return ks::send<LXSStatement*>(this, ks::sel<"firstStatementForStatement:range:isLineRange:">(), statement,
                                     range, isLineRange);
    }
    // The first answer of the form above among the statements, in order.
    LXSStatement* firstStatementForStatements_range_isLineRange(KSArray* statements, KSRange range,
                                                                BOOL isLineRange) {
      return ks::send<LXSStatement*>(this, ks::sel<"firstStatementForStatements:range:isLineRange:">(), statements,
                                     range, isLineRange);
    }
  };
  KS_CLASS_FACE(LXSSource)

  uint32_t _refCount;  // references beyond the first

  // The three a subclass must define; here they raise.
  KSString* sourceString() { return ks::send<KSString*>(this, ks::sel<"sourceString">()); }
  KSString* sourceSyntacticUnit() { return ks::send<KSString*>(this, ks::sel<"sourceSyntacticUnit">()); }
  id topLevelUnit() { return ks::send<id>(this, ks::sel<"topLevelUnit">()); }
  LXSScriptFlavor* scriptFlavor() { return ks::send<LXSScriptFlavor*>(this, ks::sel<"scriptFlavor">()); }

  // From the category operations on every source.
  KSRange charRange() { return ks::send<KSRange>(this, ks::sel<"charRange">()); }
  KSRange lineRange() { return ks::send<KSRange>(this, ks::sel<"lineRange">()); }
  LXSSource* unqualifiedSource() { return ks::send<LXSSource*>(this, ks::sel<"unqualifiedSource">()); }
  // Autoreleased ranged sources on the unqualified source.
  LXSSource* sourceWithCharRange(KSRange range) {
    return ks::send<LXSSource*>(this, ks::sel<"sourceWithCharRange:">(), range);
  }
  LXSSource* sourceWithLineRange(KSRange range) {
    return ks::send<LXSSource*>(this, ks::sel<"sourceWithLineRange:">(), range);
  }
  LXSStatement* firstStatementForTopLevel() {
    return ks::send<LXSStatement*>(this, ks::sel<"firstStatementForTopLevel">());
  }
};

struct LXSStringSource : LXSSource {
  template <class Self>
  struct Meta : LXSSource::Meta<Self> {
    Self* stringSourceWithString_syntacticUnit_scriptFlavor(KSString* string, KSString* unit,
                                                           LXSScriptFlavor* flavor) {
      return ks::send<Self*>(this, ks::sel<"stringSourceWithString:syntacticUnit:scriptFlavor:">(), string, unit,
                             flavor);
    }
  };
  KS_CLASS_FACE(LXSStringSource)

  KSString* string;          // copied
  KSString* syntacticUnit;   // copied: the grammar unit, such as "Module"
  LXSScriptFlavor* scriptFlavor_;  // retained; the field is scriptFlavor, a name its getter takes

  LXSStringSource* initWithString_syntacticUnit_scriptFlavor(KSString* text, KSString* unit,
                                                             LXSScriptFlavor* flavor) {
    return ks::send<LXSStringSource*>(this, ks::sel<"initWithString:syntacticUnit:scriptFlavor:">(), text, unit,
                                      flavor);
  }
};

struct LXSSourceWithCharRange : LXSSource {
  KS_CLASS_FACE(LXSSourceWithCharRange)

  LXSSource* _source;  // retained: the whole source
  KSRange _charRange;

  LXSSourceWithCharRange* initWithSource_charRange(LXSSource* source, KSRange range) {
    return ks::send<LXSSourceWithCharRange*>(this, ks::sel<"initWithSource:charRange:">(), source, range);
  }
};

struct LXSSourceWithLineRange : LXSSource {
  KS_CLASS_FACE(LXSSourceWithLineRange)

  LXSSource* _source;  // retained: the whole source
  KSRange _lineRange;  // lines counted from 0

  LXSSourceWithLineRange* initWithSource_lineRange(LXSSource* source, KSRange range) {
    return ks::send<LXSSourceWithLineRange*>(this, ks::sel<"initWithSource:lineRange:">(), source, range);
  }
};
