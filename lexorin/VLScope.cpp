// Method and loop scopes, and the category VLScope that finds the nearest
// of each. A method scope's lookup skips the lexical scopes of its caller:
// it continues above the oldest method scope of the chain it was made in.
#include "lexorin/VLScope.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using ks::str;

LXSScope* nothing(LXSScope*, SEL) { return nullptr; }
LXSScope* itself(LXSScope* self, SEL) { return self; }
LXSScope* askParent(LXSScope* self, SEL cmd) { return self->_parent ? ks::send<LXSScope*>(self->_parent, cmd) : nullptr; }

LXSScope* oldestAncestorScopeThatIsNotLexical(LXSScope* self, SEL) {
  LXSScope* parent = self->_parent;
  if (!parent) return nullptr;
  LXSScope* above = parent->_parent ? parent->_parent->oldestAncestorScopeThatIsNotLexical() : nullptr;
  if (parent->isLexical()) return above;
  return above ? above : parent;
}

// ---- VLMethodScope

VLMethodScope* methodInitWithParentScope(VLMethodScope* self, SEL cmd, LXSScope* parent) {
  self = ks::sendSuper<VLMethodScope*>(&VLMethodScope::_obrt_class, self, cmd, parent);
  if (!self) return self;
  LXSScope* oldest = self->oldestAncestorScopeThatIsNotLexical();
  self->_lookupParent = self->_parentScopeForLookup = KSRetain(oldest ? oldest->_parent : self->_parent);
  return self;
}

void methodDealloc(VLMethodScope* self, SEL) {
  KSRelease(self->returnedValue_);
  KSRelease(self->_parentScopeForLookup);
  ks::sendSuper<void>(&VLMethodScope::_obrt_class, self, sel<"dealloc">());
}

BOOL notLexical(VLMethodScope*, SEL) { return NO; }
BOOL hasReturned(VLMethodScope* self, SEL) { return self->hasReturned_; }
void setHasReturned(VLMethodScope* self, SEL, BOOL flag) { self->hasReturned_ = flag; }
id returnedValue(VLMethodScope* self, SEL) { return self->returnedValue_; }
void setReturnedValue(VLMethodScope* self, SEL, id value) {
  KSAutorelease(self->returnedValue_);
  self->returnedValue_ = KSRetain(value);
}

// A method scope in which nothing is declared yet answers its parent's self.
id methodValueForKey(VLMethodScope* self, SEL cmd, KSString* key) {
  id value = ks::sendSuper<id>(&VLMethodScope::_obrt_class, self, cmd, key);
  if (value || self->_slotCount > 0 || !key->isEqualToString(str<"self">())) return value;
  return self->_parent ? self->_parent->valueForKey(key) : nullptr;
}

// ---- VLBreakableScope

BOOL hasBroken(VLBreakableScope* self, SEL) { return self->hasBroken_; }
void setHasBroken(VLBreakableScope* self, SEL, BOOL flag) { self->hasBroken_ = flag; }
BOOL hasContinued(VLBreakableScope* self, SEL) { return self->hasContinued_; }
void setHasContinued(VLBreakableScope* self, SEL, BOOL flag) { self->hasContinued_ = flag; }

}  // namespace

KS_REGISTER_CATEGORY(LXSScope, VLScope,
                     {ks::method<askParent>("firstMethodScope"), ks::method<askParent>("firstBreakableScope"),
                      ks::method<oldestAncestorScopeThatIsNotLexical>("oldestAncestorScopeThatIsNotLexical")},
                     {});

KS_CLASS_DEFINITION(VLMethodScope, LXSScope);
KS_REGISTER_CLASS(VLMethodScope,
                  {ks::method<methodInitWithParentScope>("initWithParentScope:"), ks::method<methodDealloc>("dealloc"),
                   ks::method<notLexical>("isLexical"),
                   ks::method<hasReturned>("hasReturned"), ks::method<setHasReturned>("setHasReturned:"),
                   ks::method<returnedValue>("returnedValue"), ks::method<setReturnedValue>("setReturnedValue:"),
                   ks::method<methodValueForKey>("valueForKey:"), ks::method<itself>("firstMethodScope"),
                   ks::method<nothing>("firstBreakableScope")},
                  {});

KS_CLASS_DEFINITION(VLBreakableScope, LXSScope);
KS_REGISTER_CLASS(VLBreakableScope,
                  {ks::method<hasBroken>("hasBroken"), ks::method<setHasBroken>("setHasBroken:"),
                   ks::method<hasContinued>("hasContinued"), ks::method<setHasContinued>("setHasContinued:"),
                   ks::method<itself>("firstBreakableScope")},
                  {});
