// What the evaluator's files share: the debugger that raises when the
// caller gave none, a scope held for the length of a C++ block, method
// activation and the super record of a running method.
#pragma once

#include <atomic>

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

namespace detail {
// The dispatch generation at which LXSDebugger was last found to run its
// own isTracingAspect:, plus one (0: not found so).
extern std::atomic<uint32_t> tracingCheckedAt;
// The rest of lx::tracing: checks the class again or asks the debugger.
bool tracingAsked(LXSDebugger* debugger, KSString* aspect);
}  // namespace detail

// Whether debugger (nil: none) traces the aspect. A plain debugger with
// nothing on answers no without a send.
inline bool tracing(LXSDebugger* debugger, KSString* aspect) {
  if (!debugger) return false;
  if (debugger->isa == &LXSDebugger::_obrt_class && !debugger->_anythingOn->load(std::memory_order_acquire) &&
      detail::tracingCheckedAt.load(std::memory_order_relaxed) ==
          __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE) + 1)
    return false;
  return detail::tracingAsked(debugger, aspect);
}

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
