// Method and loop scopes, and the category VLScope that finds the nearest
// of each. A method scope's lookup skips the lexical scopes of its caller:
// it continues above the oldest method scope of the chain it was made in.
// Activations make and end their method scopes through lx::newMethodScope
// and lx::endMethodScope, which keep a few emptied scopes per thread.
#include "lexorin/VLScope.h"

#include "lexorin/LXSEval.h"

#include <atomic>
#include <cstdint>

#include "keelson/objects/KSObject.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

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

// Where lookup continues is most often the parent itself, which the scope
// holds already: it is retained a second time only when it is another.
void setLookupParent(VLMethodScope* self, LXSScope* oldest) {
  LXSScope* lookup = oldest ? oldest->_parent : self->_parent;
  self->_lookupParent = self->_parentScopeForLookup = lookup == self->_parent ? lookup : KSRetain(lookup);
}

VLMethodScope* methodInitWithParentScope(VLMethodScope* self, SEL cmd, LXSScope* parent) {
  self = ks::sendSuper<VLMethodScope*>(&VLMethodScope::_obrt_class, self, cmd, parent);
  if (!self) return self;
  setLookupParent(self, self->oldestAncestorScopeThatIsNotLexical());
  return self;
}

// What methodDealloc gives up before LXSScope's dealloc.
void releaseMethodState(VLMethodScope* self) {
  KSRelease(self->returnedValue_);
  if (self->_parentScopeForLookup != self->_parent) KSRelease(self->_parentScopeForLookup);
}

void methodDealloc(VLMethodScope* self, SEL) {
  releaseMethodState(self);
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
  if (value || self->_holdsBody || self->_slotCount > 0 || !key->isEqualToString(str<"self">())) return value;
  return self->_parent ? self->_parent->valueForKey(key) : nullptr;
}

// ---- VLBreakableScope

BOOL hasBroken(VLBreakableScope* self, SEL) { return self->hasBroken_; }
void setHasBroken(VLBreakableScope* self, SEL, BOOL flag) { self->hasBroken_ = flag; }
BOOL hasContinued(VLBreakableScope* self, SEL) { return self->hasContinued_; }
void setHasContinued(VLBreakableScope* self, SEL, BOOL flag) { self->hasContinued_ = flag; }

// ---- Activations' method scopes

bool runs(Class cls, SEL sel, IMP imp) { return class_lookupMethod(cls, sel) == imp; }

}  // namespace

std::atomic<uint32_t> lx::detail::methodScopesOwnAt{0};

bool lx::detail::confirmMethodScopes(uint32_t now) {
  Class method = &VLMethodScope::_obrt_class;
  if (!runs(method, sel<"initWithParentScope:">(), reinterpret_cast<IMP>(methodInitWithParentScope)) ||
      !runs(method, sel<"firstMethodScope">(), reinterpret_cast<IMP>(itself)) ||
      !runs(method, sel<"dealloc">(), reinterpret_cast<IMP>(methodDealloc)) ||
      !runs(method, sel<"retain">(), reinterpret_cast<IMP>(ov::countedRetain<&LXSScope::_refCount>)) ||
      !runs(method, sel<"release">(), reinterpret_cast<IMP>(ov::countedRelease<&LXSScope::_refCount>)) ||
      !runs(method, sel<"isLexical">(), reinterpret_cast<IMP>(notLexical)))
    return false;
  // Made as KSObject makes its instances.
  for (SEL sel : {sel<"alloc">(), sel<"allocWithZone:">()})
    if (!runs(&VLMethodScope::_obrt_meta, sel, class_lookupMethod(&KSObject::_obrt_meta, sel))) return false;
  for (Class cls : {&LXSScope::_obrt_class, &LXSTypedScope::_obrt_class, &LXSObjectScope::_obrt_class,
                    &VLBreakableScope::_obrt_class, method})
    if (!runs(cls, sel<"oldestAncestorScopeThatIsNotLexical">(),
              reinterpret_cast<IMP>(oldestAncestorScopeThatIsNotLexical)))
      return false;
  if (!lx::scopeBaseRunsOwn()) return false;
  methodScopesOwnAt.store(now + 1, std::memory_order_relaxed);
  return true;
}

std::atomic<uint32_t> lx::detail::scopeReadsOwnAt{0};

bool lx::detail::confirmScopeReads(uint32_t now) {
  IMP reader = lx::scopeValueReader(), tester = lx::scopeKeyTester();
  for (Class cls : {&LXSScope::_obrt_class, &LXSTypedScope::_obrt_class, &LXSObjectScope::_obrt_class,
                    &VLBreakableScope::_obrt_class, &VLMethodScope::_obrt_class}) {
    IMP own = cls == &VLMethodScope::_obrt_class ? reinterpret_cast<IMP>(methodValueForKey) : reader;
    if (!runs(cls, sel<"valueForKey:">(), own) || !runs(cls, sel<"hasKey:">(), tester)) return false;
  }
  scopeReadsOwnAt.store(now + 1, std::memory_order_relaxed);
  return true;
}

id lx::selfIn(LXSScope* scope) {
  KSString* key = str<"self">();
  if (lx::readsNilAsLookupDoes(scope)) {
    // One guess for every caller, checked at each use: "self" is a few
    // hops up, in a method scope under this very string (lx::activate
    // borrows it) or in a scripted object's table, and the scopes in
    // between mostly have no name of its mark.
    static lx::VariableHint hint{0};
    static const uint64_t mark = lx::nameMark(key);
    if (lx::ScopeSlot* slot = lx::slotByHint(scope, key, hint.load(std::memory_order_relaxed), mark))
      return slot->value;
    id value = nullptr;
    if (lx::lookUpVariable(scope, key, &value, &hint, nullptr, mark)) return value;
  }
  return scope->valueForKey(key);
}

namespace {

// What oldestAncestorScopeThatIsNotLexical answers for a new scope under
// parent, found without a send: it looks at the parent and at every second
// scope above it. False when one of those is of a class other than the
// evaluator's scope classes.
bool oldestAbove(LXSScope* parent, LXSScope** oldest) {
  LXSScope* found = nullptr;
  for (LXSScope* scope = parent; scope; scope = scope->_parent ? scope->_parent->_parent : nullptr) {
    Class cls = scope->isa;
    if (cls == &VLMethodScope::_obrt_class)
      found = scope;
    else if (cls != &LXSScope::_obrt_class && cls != &LXSTypedScope::_obrt_class &&
             cls != &LXSObjectScope::_obrt_class && cls != &VLBreakableScope::_obrt_class)
      return false;
  }
  *oldest = found;
  return true;
}

// The method scopes a thread's activations gave back, for its next ones: a
// call makes and frees one, and recursion a few. Kept empty, holding
// nothing; freed when the thread ends. Read at one offset from the thread
// pointer: the record needs no initialisation, and the first scope kept
// arms the freeing.
struct SpareScopes {
  static constexpr uint32_t kKept = 4;
  VLMethodScope* kept[kKept];
  uint32_t count;
  uint8_t state;  // 0 until the first is kept, then 1; 2 once the thread's end freed them
};

thread_local constinit SpareScopes spareScopes = {};

struct SpareScopesEnd {
  ~SpareScopesEnd() {
    SpareScopes& spares = spareScopes;
    while (spares.count) KSDeallocateObject(spares.kept[--spares.count]);
    spares.state = 2;  // what ends after this frees its scopes
  }
};

void armSpareScopesEnd() {
  thread_local SpareScopesEnd end;
  (void)end;
  spareScopes.state = 1;
}

// Spares are not kept while frees are watched (zombies, allocation
// statistics): each activation's scope is then freed. A kept scope is not
// freed, so the free hook has nothing to be asked.
bool sparesKept() { return !KSZombieEnabled && !KSKeepAllocationStatistics; }

}  // namespace

VLMethodScope* lx::newMethodScope(LXSScope* parent) {
  LXSScope* oldest = nullptr;
  if (!lx::methodScopesRunOwn() || !oldestAbove(parent, &oldest))
    return ks::as<VLMethodScope>(VLMethodScope::class_()->alloc()->initWithParentScope(parent));
  SpareScopes& spares = spareScopes;
  VLMethodScope* scope;
  if (spares.count && sparesKept()) {
    scope = spares.kept[--spares.count];
  } else {
    // As LXSScope's initWithParentScope: begins.
    scope = ks::sendSuper<VLMethodScope*>(&LXSScope::_obrt_class, VLMethodScope::class_()->alloc(), sel<"init">());
    if (!scope) return scope;
  }
  scope->_parent = KSRetain(parent);
  setLookupParent(scope, oldest);
  return scope;
}

void lx::endMethodScope(VLMethodScope* scope) {
  if (!scope) return;
  // Whoever holds the scope past the activation holds the names it declared
  // from its node's plan, which may go before the scope.
  if (scope->_borrowedKeys && ov::internalRetainCount(&scope->_refCount) > 1) lx::ownBorrowedKeys(scope);
  if (scope->isa != &VLMethodScope::_obrt_class || !lx::methodScopesRunOwn()) {
    KSRelease(scope);
    return;
  }
  // A reference taken meanwhile (a debugger's scope to break in) keeps the
  // scope; its last release frees it as any.
  if (!ov::releaseInternally(scope, &scope->_refCount)) return;
  SpareScopes& spares = spareScopes;
  if (spares.count == SpareScopes::kKept || spares.state == 2 || !sparesKept()) {
    scope->dealloc();
    return;
  }
  if (spares.state == 0) armSpareScopesEnd();
  releaseMethodState(scope);
  lx::emptyScope(scope);
  scope->hasReturned_ = NO;
  scope->returnedValue_ = nullptr;
  scope->_parentScopeForLookup = nullptr;
  scope->_definingClass = nullptr;
  scope->_holdsBody = NO;
  spares.kept[spares.count++] = scope;
}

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
