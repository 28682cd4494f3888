// What the evaluator's files share: the debugger that raises when the
// caller gave none, a scope held for the length of a C++ block, method
// activation and the super record of a running method.
#pragma once

#include "keelson/objects/KSObject.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSScope.h"

struct KSArray;
struct LXSStatement;
struct VLCompoundStatement;
struct VLStatement;

namespace lx {

// Errors raise through the given debugger, or through the default one.
inline LXSDebugger* raiser(LXSDebugger* debugger) {
  return debugger ? debugger : LXSDebugger::class_()->defaultDebugger();
}

// Whether debugger (nil: none) traces the aspect.
bool tracing(LXSDebugger* debugger, KSString* aspect);

// Releases a scope made for a block when the block is left, raising or not.
struct ScopeHold {
  LXSScope* scope;
  explicit ScopeHold(LXSScope* s) : scope(s) {}
  ScopeHold(const ScopeHold&) = delete;
  ScopeHold& operator=(const ScopeHold&) = delete;
  ~ScopeHold() { KSRelease(scope); }
};

// Runs one statement of a list; what it raises is raised again with the
// statement in front of it, so that reasons nest list by list.
void executeInList(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger);

// Runs a method or function node: a new method scope under parent with
// the parameters bound to arguments (nil past argumentCount), "self" under
// the global scope. definingClass is where super sends of the body start
// above (nil: the class the method names). Answers the returned value,
// autoreleased.
id activate(VLStatement* node, LXSScope* parent, LXSDebugger* debugger, id receiver, id* arguments,
            uint32_t argumentCount, Class definingClass);

// The record a super send or super key read of the running method uses:
// the receiver is "self"; the search starts at the superclass of the class
// that defines the running method, or of the receiver's class when no
// class names it (a scripted object).
obrt_super superRecord(LXSScope* scope);

}  // namespace lx
