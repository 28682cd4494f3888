// What an installed category method runs: the method node and the scope
// and debugger of the category's execution, kept by the method context
// table for the class and selector (LXSMethodLists.h).
#pragma once

#include "keelson/objects/KSObject.h"

struct LXSDebugger;
struct LXSScope;
struct VLMethod;

struct _VLMethodContext : KSObject {
  KS_CLASS_FACE(_VLMethodContext)

  VLMethod* method;  // the fields, all retained
  LXSScope* scope;
  LXSDebugger* debugger;

  _VLMethodContext* initWithMethod_scope_debugger(VLMethod* node, LXSScope* in, LXSDebugger* by) {
    return ks::send<_VLMethodContext*>(this, ks::sel<"initWithMethod:scope:debugger:">(), node, in, by);
  }
};
