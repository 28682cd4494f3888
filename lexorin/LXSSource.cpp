// The methods of the sources and the operations every source answers. The
// abstract source's three required operations raise; the ranged sources
// hand them to the whole source they range over.
#include "lexorin/LXSSource.h"

#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSStatement.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

namespace {

using ks::sel;

[[noreturn]] id mustBeDefined(LXSSource*, SEL cmd) {
  ks::raise(KSInvalidArgumentException, "Method %@ must be defined", KSStringFromSelector(cmd));
}
id noFlavor(LXSSource*, SEL) { return nullptr; }

void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

bool overlaps(KSRange a, KSRange b) {
  return std::max(a.location, b.location) < std::min(ks::rangeEnd(a), ks::rangeEnd(b));
}

// ---- Operations of every source

KSRange charRange(LXSSource* self, SEL) { return KSMakeRange(0, self->sourceString()->length()); }
KSRange lineRange(LXSSource* self, SEL) { return self->sourceString()->lineRangeForCharRange(self->charRange()); }
LXSSource* unqualifiedSource(LXSSource* self, SEL) { return self; }

LXSSource* sourceWithCharRange(LXSSource* self, SEL, KSRange range) {
  return LXSSourceWithCharRange::class_()->alloc()->initWithSource_charRange(self->unqualifiedSource(), range)
      ->autorelease();
}

LXSSource* sourceWithLineRange(LXSSource* self, SEL, KSRange range) {
  return LXSSourceWithLineRange::class_()->alloc()->initWithSource_lineRange(self->unqualifiedSource(), range)
      ->autorelease();
}

LXSStatement* firstStatementForStatement(Class, SEL, LXSStatement* statement, KSRange range, BOOL isLineRange) {
  LXSSource* source = statement ? statement->source() : nullptr;
  if (!source) return nullptr;
  KSRange own = isLineRange ? source->lineRange() : source->charRange();
  if (!overlaps(own, range)) return nullptr;
  if (std::max(own.location, range.location) == own.location) return statement;
  LXSStatement* inner =
      LXSSource::class_()->firstStatementForStatements_range_isLineRange(statement->substatements(), range, isLineRange);
  return inner ? inner : statement;
}

LXSStatement* firstStatementForStatements(Class, SEL, KSArray* statements, KSRange range, BOOL isLineRange) {
  for (uint32_t i = 0, n = statements ? statements->count() : 0; i < n; i++) {
    auto* statement = ks::as<LXSStatement>(statements->objectAtIndex(i));
    if (LXSStatement* found = LXSSource::class_()->firstStatementForStatement_range_isLineRange(statement, range,
                                                                                              isLineRange))
      return found;
  }
  return nullptr;
}

LXSStatement* firstStatementForTopLevel(LXSSource* self, SEL) {
  bool byLines = ks::rootFace(self)->isKindOfClass(LXSSourceWithLineRange::class_());
  KSRange range = byLines ? self->lineRange() : self->charRange();
  id unit = self->topLevelUnit();
  if (self->sourceSyntacticUnit()->isEqualToString(ks::str<"Function1">()))
    return LXSSource::class_()->firstStatementForStatement_range_isLineRange(ks::as<LXSStatement>(unit), range,
                                                                            byLines);
  return LXSSource::class_()->firstStatementForStatements_range_isLineRange(ks::as<LXSModule>(unit)->statements(),
                                                                           range, byLines);
}

// ---- LXSStringSource

id stringSourceWithString(Class self, SEL, KSString* text, KSString* unit, LXSScriptFlavor* flavor) {
  return ks::asClass<LXSStringSource>(self)
      ->alloc()
      ->initWithString_syntacticUnit_scriptFlavor(text, unit, flavor)
      ->autorelease();
}

LXSStringSource* initWithString(LXSStringSource* self, SEL, KSString* text, KSString* unit, LXSScriptFlavor* flavor) {
  self = ks::sendSuper<LXSStringSource*>(&LXSStringSource::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->string = text ? ks::as<KSString>(text->copyWithZone(self->zone())) : nullptr;
  self->syntacticUnit = unit ? ks::as<KSString>(unit->copyWithZone(self->zone())) : nullptr;
  self->scriptFlavor_ = KSRetain(flavor);
  return self;
}

void stringSourceDealloc(LXSStringSource* self, SEL) {
  KSRelease(self->string);
  KSRelease(self->syntacticUnit);
  KSRelease(self->scriptFlavor_);
  ks::sendSuper<void>(&LXSStringSource::_obrt_class, self, sel<"dealloc">());
}

KSString* stringSourceString(LXSStringSource* self, SEL) { return self->string; }
KSString* stringSourceUnit(LXSStringSource* self, SEL) { return self->syntacticUnit; }
LXSScriptFlavor* stringSourceFlavor(LXSStringSource* self, SEL) { return self->scriptFlavor_; }

// ---- The ranged sources, which forward to the whole source

template <class Ranged>
KSString* rangedString(Ranged* self, SEL) {
  return self->_source->sourceString();
}
template <class Ranged>
KSString* rangedUnit(Ranged* self, SEL) {
  return self->_source->sourceSyntacticUnit();
}
template <class Ranged>
id rangedTopLevelUnit(Ranged* self, SEL) {
  return self->_source->topLevelUnit();
}
template <class Ranged>
LXSSource* rangedUnqualified(Ranged* self, SEL) {
  return self->_source->unqualifiedSource();
}
template <class Ranged>
LXSScriptFlavor* rangedFlavor(Ranged* self, SEL) {
  return self->_source->scriptFlavor();
}
template <class Ranged>
void rangedDealloc(Ranged* self, SEL) {
  KSRelease(self->_source);
  ks::sendSuper<void>(&Ranged::_obrt_class, self, sel<"dealloc">());
}

LXSSourceWithCharRange* initWithSourceCharRange(LXSSourceWithCharRange* self, SEL, LXSSource* source, KSRange range) {
  self = ks::sendSuper<LXSSourceWithCharRange*>(&LXSSourceWithCharRange::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_source = KSRetain(source);
  self->_charRange = range;
  return self;
}

KSRange charRangeOfCharSource(LXSSourceWithCharRange* self, SEL) { return self->_charRange; }
KSRange lineRangeOfCharSource(LXSSourceWithCharRange* self, SEL) {
  return self->sourceString()->lineRangeForCharRange(self->_charRange);
}
KSString* charSourceDescription(LXSSourceWithCharRange* self, SEL) {
  return ks::format("%@ at character range {%d, %d}", self->_source, int(self->_charRange.location),
                    int(self->_charRange.length));
}

LXSSourceWithLineRange* initWithSourceLineRange(LXSSourceWithLineRange* self, SEL, LXSSource* source, KSRange range) {
  self = ks::sendSuper<LXSSourceWithLineRange*>(&LXSSourceWithLineRange::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_source = KSRetain(source);
  self->_lineRange = range;
  return self;
}

KSRange lineRangeOfLineSource(LXSSourceWithLineRange* self, SEL) { return self->_lineRange; }
KSRange charRangeOfLineSource(LXSSourceWithLineRange* self, SEL) {
  return self->sourceString()->charRangeForLineRange(self->_lineRange);
}
// Lines are shown counted from 1, as editors number them.
KSString* lineSourceDescription(LXSSourceWithLineRange* self, SEL) {
  if (self->_lineRange.length == 0)
    return ks::format("%@ at line %d", self->_source, int(self->_lineRange.location + 1));
  return ks::format("%@ at line range {%d, %d}", self->_source, int(self->_lineRange.location + 1),
                    int(self->_lineRange.length));
}

}  // namespace

KS_CLASS_DEFINITION(LXSSource, KSObject);
KS_REGISTER_CLASS(LXSSource,
                  {ks::method<ov::countedRetain<&LXSSource::_refCount>>("retain"),
                   ks::method<ov::countedRelease<&LXSSource::_refCount>>("release"),
                   ks::method<ov::countedRetainCount<&LXSSource::_refCount>>("retainCount"),
                   ks::method<mustBeDefined>("sourceString"), ks::method<mustBeDefined>("sourceSyntacticUnit"),
                   ks::method<mustBeDefined>("topLevelUnit"), ks::method<noFlavor>("scriptFlavor")},
                  {ks::method<initialize>("initialize")});
KS_REGISTER_CATEGORY(LXSSource, LXSSourceRanges,
                     {ks::method<charRange>("charRange"), ks::method<lineRange>("lineRange"),
                      ks::method<unqualifiedSource>("unqualifiedSource"),
                      ks::method<sourceWithCharRange>("sourceWithCharRange:"),
                      ks::method<sourceWithLineRange>("sourceWithLineRange:"),
                      ks::method<firstStatementForTopLevel>("firstStatementForTopLevel")},
                     {ks::method<firstStatementForStatement>("firstStatementForStatement:range:isLineRange:"),
                      ks::method<firstStatementForStatements>("firstStatementForStatements:range:isLineRange:")});

KS_CLASS_DEFINITION(LXSStringSource, LXSSource);
KS_REGISTER_CLASS(LXSStringSource,
                  {ks::method<initWithString>("initWithString:syntacticUnit:scriptFlavor:"),
                   ks::method<stringSourceDealloc>("dealloc"), ks::method<stringSourceString>("sourceString"),
                   ks::method<stringSourceUnit>("sourceSyntacticUnit"),
                   ks::method<stringSourceFlavor>("scriptFlavor")},
                  {ks::method<stringSourceWithString>("stringSourceWithString:syntacticUnit:scriptFlavor:")});

KS_CLASS_DEFINITION(LXSSourceWithCharRange, LXSSource);
KS_REGISTER_CLASS(LXSSourceWithCharRange,
                  {ks::method<initWithSourceCharRange>("initWithSource:charRange:"),
                   ks::method<rangedDealloc<LXSSourceWithCharRange>>("dealloc"),
                   ks::method<rangedString<LXSSourceWithCharRange>>("sourceString"),
                   ks::method<rangedUnit<LXSSourceWithCharRange>>("sourceSyntacticUnit"),
                   ks::method<rangedTopLevelUnit<LXSSourceWithCharRange>>("topLevelUnit"),
                   ks::method<rangedUnqualified<LXSSourceWithCharRange>>("unqualifiedSource"),
                   ks::method<rangedFlavor<LXSSourceWithCharRange>>("scriptFlavor"),
                   ks::method<charRangeOfCharSource>("charRange"), ks::method<lineRangeOfCharSource>("lineRange"),
                   ks::method<charSourceDescription>("description")},
                  {});

KS_CLASS_DEFINITION(LXSSourceWithLineRange, LXSSource);
KS_REGISTER_CLASS(LXSSourceWithLineRange,
                  {ks::method<initWithSourceLineRange>("initWithSource:lineRange:"),
                   ks::method<rangedDealloc<LXSSourceWithLineRange>>("dealloc"),
                   ks::method<rangedString<LXSSourceWithLineRange>>("sourceString"),
                   ks::method<rangedUnit<LXSSourceWithLineRange>>("sourceSyntacticUnit"),
                   ks::method<rangedTopLevelUnit<LXSSourceWithLineRange>>("topLevelUnit"),
                   ks::method<rangedUnqualified<LXSSourceWithLineRange>>("unqualifiedSource"),
                   ks::method<rangedFlavor<LXSSourceWithLineRange>>("scriptFlavor"),
                   ks::method<lineRangeOfLineSource>("lineRange"), ks::method<charRangeOfLineSource>("charRange"),
                   ks::method<lineSourceDescription>("description")},
                  {});
