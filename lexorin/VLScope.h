// The Tindle scopes of calls and loops. A method scope is made for every
// method or function activation; its lookup continues past the scopes of
// the caller, in the scope the activation was made under. A breakable
// scope is made for every loop execution and carries break and continue.
#pragma once

#include <atomic>

#include "lexorin/LXSScope.h"

struct VLMethodScope : LXSScope {
  KS_CLASS_FACE(VLMethodScope)
  KS_INIT_AS_FACE(LXSScope, initWithParentScope)

  BOOL hasReturned_;
  id returnedValue_;                 // retained
  LXSScope* _parentScopeForLookup;   // retained
  Class _definingClass;              // where super sends start above; nil when no class names it
  // Set when the activation runs its body's statements in this scope
  // rather than in a block scope of their own (lx::activate): the scope
  // then answers lookups as that block would.
  BOOL _holdsBody;

  BOOL hasReturned() { return ks::send<BOOL>(this, ks::sel<"hasReturned">()); }
  void setHasReturned(BOOL flag) { ks::send<void>(this, ks::sel<"setHasReturned:">(), flag); }
  id returnedValue() { return ks::send<id>(this, ks::sel<"returnedValue">()); }
  void setReturnedValue(id value) { ks::send<void>(this, ks::sel<"setReturnedValue:">(), value); }
};

struct VLBreakableScope : LXSScope {
  KS_CLASS_FACE(VLBreakableScope)
  KS_INIT_AS_FACE(LXSScope, initWithParentScope)

  BOOL hasBroken_;
  BOOL hasContinued_;

  BOOL hasBroken() { return ks::send<BOOL>(this, ks::sel<"hasBroken">()); }
  void setHasBroken(BOOL flag) { ks::send<void>(this, ks::sel<"setHasBroken:">(), flag); }
  BOOL hasContinued() { return ks::send<BOOL>(this, ks::sel<"hasContinued">()); }
  void setHasContinued(BOOL flag) { ks::send<void>(this, ks::sel<"setHasContinued:">(), flag); }
};

namespace lx {
namespace detail {
// The dispatch generation at which the scope classes were last found to
// run their own methods for what newMethodScope, endMethodScope and
// methodScopeOf do without sending, plus one (0: not found so).
extern std::atomic<uint32_t> methodScopesOwnAt;
bool confirmMethodScopes(uint32_t now);
}  // namespace detail

// Whether the scope classes run their own methods for that, checked again
// whenever the runtime's methods change.
inline bool methodScopesRunOwn() {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  return detail::methodScopesOwnAt.load(std::memory_order_relaxed) == now + 1 || detail::confirmMethodScopes(now);
}

// The method scope a statement run in scope returns from, as
// firstMethodScope answers it; a method scope is its own without a send.
inline VLMethodScope* methodScopeOf(LXSScope* scope) {
  if (scope->isa == &VLMethodScope::_obrt_class && methodScopesRunOwn()) return static_cast<VLMethodScope*>(scope);
  return ks::as<VLMethodScope>(scope->firstMethodScope());
}

// A method scope under parent for an activation, as VLMethodScope's alloc
// and initWithParentScope: make it; one the thread's activations gave back
// is taken when there is one. While the scope classes run other methods
// than their own for that, it is made by sending them.
VLMethodScope* newMethodScope(LXSScope* parent);
// Gives up the activation's reference to a scope newMethodScope made. A
// scope nobody else holds is emptied and kept for the thread's next
// activations (a few), or freed as its release would free it.
void endMethodScope(VLMethodScope* scope);

// Ends a method scope when the C++ block is left, raising or not.
struct MethodScopeHold {
  VLMethodScope* scope;
  explicit MethodScopeHold(VLMethodScope* s) : scope(s) {}
  MethodScopeHold(const MethodScopeHold&) = delete;
  MethodScopeHold& operator=(const MethodScopeHold&) = delete;
  ~MethodScopeHold() { endMethodScope(scope); }
};

// Makes value, a reference the caller owns, the method's returned value;
// the one it replaces is autoreleased, as setReturnedValue: leaves it.
inline void takeReturnedValue(VLMethodScope* method, id value) {
  id old = method->returnedValue_;
  method->returnedValue_ = value;
  if (old) KSAutorelease(old);
}
}  // namespace lx
