// What the evaluator's files share: the debugger that raises when the
// caller gave none, a scope held for the length of a C++ block, method
// activation and the super record of a running method.
#pragma once

#include <atomic>

#include "keelson/objects/KSObject.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSStatement.h"
#include "lexorin/VLScope.h"

struct KSArray;
struct KSException;
struct LXSStatement;
struct VLCompoundStatement;
struct VLExpression;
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

namespace detail {
// The rest of lx::runsOwn: looks the method up again.
bool confirmOwn(std::atomic<uint32_t>& checked, Class cls, SEL sel, IMP imp, uint32_t now);
}  // namespace detail

// Whether object is an instance of cls itself, which runs imp for sel:
// checked holds the dispatch generation at which that was last found, plus
// one, so that a category or a method added at run time is obeyed at the
// next evaluation.
inline bool runsOwn(id object, Class cls, SEL sel, IMP imp, std::atomic<uint32_t>& checked) {
  if (!object || object->isa != cls) return false;
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  return checked.load(std::memory_order_relaxed) == now + 1 || detail::confirmOwn(checked, cls, sel, imp, now);
}

namespace detail {
// LXSStatement(LXSDebugging)'s prologue, its part for a debugger with
// something on (after the current statement is noted), and the rest of
// lx::runsOwnPrologue.
void ownPrepare(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger);
void ownPrepareBreaking(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger);
bool confirmOwnPrologue(LXSStatement* statement, uint32_t now);
}  // namespace detail

namespace detail {
// The dispatch generation at which the scope classes the evaluator makes
// (LXSScope, VLBreakableScope, VLMethodScope) were last found all to run
// the scope's own setCurrentStatement:, plus one (0: not found so).
extern std::atomic<uint32_t> scopeSettersOwnAt;
bool confirmScopeSetters(uint32_t now);
}  // namespace detail

// Gives scope its current statement: without a send while the scope is of
// one of the evaluator's scope classes and they run the scope's own
// setCurrentStatement:.
inline void noteCurrentStatement(LXSScope* scope, LXSStatement* statement) {
  Class cls = scope->isa;
  if (cls == &LXSScope::_obrt_class || cls == &VLBreakableScope::_obrt_class || cls == &VLMethodScope::_obrt_class) {
    uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
    if (detail::scopeSettersOwnAt.load(std::memory_order_relaxed) == now + 1 || detail::confirmScopeSetters(now)) {
      scope->_currentStatement = statement;
      return;
    }
  }
  scope->setCurrentStatement(statement);
}

namespace detail {
// The dispatch generation at which the evaluator's scope classes were last
// found all to run the scopes' own valueForKey: and hasKey: (a method
// scope its own valueForKey:), plus one (0: not found so).
extern std::atomic<uint32_t> scopeReadsOwnAt;
bool confirmScopeReads(uint32_t now);
}  // namespace detail

// Whether a variable that a plain lookup from scope finds declared without
// a value is nil to scope's valueForKey: and hasKey: too, so that a reader
// may answer nil without asking them: while scope is of one of the
// evaluator's scope classes and they run the scopes' own methods. A method
// scope with nothing declared in it may answer its parent's "self", and is
// asked.
inline bool readsNilAsLookupDoes(LXSScope* scope) {
  Class cls = scope->isa;
  if (cls == &VLMethodScope::_obrt_class) {
    if (!scope->_slotCount && !static_cast<VLMethodScope*>(scope)->_holdsBody) return false;
  } else if (cls != &LXSScope::_obrt_class && cls != &VLBreakableScope::_obrt_class &&
             cls != &LXSTypedScope::_obrt_class && cls != &LXSObjectScope::_obrt_class) {
    return false;
  }
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  return detail::scopeReadsOwnAt.load(std::memory_order_relaxed) == now + 1 || detail::confirmScopeReads(now);
}

// What scope's valueForKey: answers for "self", the receiver a super send
// or super key read starts from: read where a plain lookup finds it while
// readsNilAsLookupDoes holds for scope (the value then is what the scope's
// own valueForKey: answers, nil or not), asked of the scope otherwise.
id selfIn(LXSScope* scope);

// Whether the statement's class runs the debugger's own prologue and
// epilogue, checked again whenever the runtime's methods change.
inline bool runsOwnPrologue(LXSStatement* statement) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  return statement->_ownPrologueAt.load(std::memory_order_relaxed) == now + 1 ||
         detail::confirmOwnPrologue(statement, now);
}

// A statement's prologue and epilogue, as prepareToExecuteInScope:debugger:
// and finishExecuteInScope:debugger: would run them.
inline void prepare(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger) {
  if (!runsOwnPrologue(statement)) {
    statement->prepareToExecuteInScope_debugger(scope, debugger);
  } else if (debugger) {
    noteCurrentStatement(scope, statement);
    if (debugger->_anythingOn->load(std::memory_order_acquire)) detail::ownPrepareBreaking(statement, scope, debugger);
  }
}
inline void finish(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger) {
  if (!runsOwnPrologue(statement))
    statement->finishExecuteInScope_debugger(scope, debugger);
  else if (debugger)
    noteCurrentStatement(scope, nullptr);
}

// Releases a reference the evaluator owns when the C++ block is left,
// raising or not.
struct OwnedHold {
  id object;
  explicit OwnedHold(id o) : object(o) {}
  OwnedHold(const OwnedHold&) = delete;
  OwnedHold& operator=(const OwnedHold&) = delete;
  ~OwnedHold() { KSRelease(object); }
};

// Evaluating an expression whose value the evaluator keeps: the value is
// the caller's to release, where evaluateInScope:debugger: answers it
// autoreleased. A number computed by a binary node or answered by a send
// is made so without going through the autorelease pool; any other value
// is retained.
id evaluateOwned(VLExpression* expression, LXSScope* scope, LXSDebugger* debugger);

// Evaluates an expression whose value nobody reads (an expression
// statement, a for loop's first and third expressions): an assignment of
// an owned value hands it to its variable.
void evaluateDiscarding(VLExpression* expression, LXSScope* scope, LXSDebugger* debugger);

// A send node's value, owned (as evaluateOwned), into *result; false,
// evaluating nothing, for any other node.
bool sendOwned(VLExpression* node, LXSScope* scope, LXSDebugger* debugger, id* result);

// Gives target, when it is a variable node whose variable its hint finds
// at once, the owned value, the variable taking the reference over; false,
// changing nothing, otherwise.
bool assignTakingOver(VLExpression* target, id owned, LXSScope* scope);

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

// The exception executeInList raises when passing leaves statement: the
// raise is made (through the debugger) and caught, for a caller that ran
// the statement without a guard of its own and raises in its turn.
KSException* exceptionThroughStatement(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger,
                                       KSException* passing);

// Whether a method body, its statement list and its prologue run the
// evaluator's own methods, so that executeBodyInMethodScope does what
// sending it executeInScope:debugger: would, but for the block scope.
bool bodyRunsOwnMethods(VLCompoundStatement* body);

// Runs a method's body as the compound statement and its list do, with the
// statements (the n of the body's list, in order) in the method scope
// itself and no guard per statement: the caller's guard raises what leaves
// *running (the statement being run, nil between statements) as
// executeInList would have. For a debugger that can neither break nor
// step (and the body's own prologue): the body's prologue is not run.
void executeBodyInMethodScope(VLCompoundStatement* body, LXSStatement* const* statements, uint32_t n,
                              VLMethodScope* method, LXSDebugger* debugger, LXSStatement** running);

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
