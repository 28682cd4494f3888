// The Tindle scopes of calls and loops. A method scope is made for every
// method or function activation; its lookup continues past the scopes of
// the caller, in the scope the activation was made under. A breakable
// scope is made for every loop execution and carries break and continue.
#pragma once

#include "lexorin/LXSScope.h"

struct VLMethodScope : LXSScope {
  KS_CLASS_FACE(VLMethodScope)
  KS_INIT_AS_FACE(LXSScope, initWithParentScope)

  BOOL hasReturned_;
  id returnedValue_;                 // retained
  LXSScope* _parentScopeForLookup;   // retained
  Class _definingClass;              // where super sends start above; nil when no class names it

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
