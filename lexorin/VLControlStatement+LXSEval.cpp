// Running the Tindle statement list and control statements. Return, break
// and continue do not unwind the C++ stack: they set flags on the nearest
// method or loop scope, and every list and loop between the jump and its
// target stops when it sees them; the loop that owns a breakable scope
// clears its flags.
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLScope.h"

namespace {

using ks::str;

VLMethodScope* methodScopeOf(LXSScope* scope) { return lx::methodScopeOf(scope); }
VLBreakableScope* loopScopeOf(LXSScope* scope) { return ks::as<VLBreakableScope>(scope->firstBreakableScope()); }

void listExecute(VLStatements* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  bool traceStatements = lx::tracing(debugger, str<"Statements">());
  for (uint32_t i = 0; i < self->_count; i++) {
    auto* statement = ks::as<LXSStatement>(self->_items[i]);
    // Looked up before every statement: an earlier one may have declared scopes away.
    VLMethodScope* method = methodScopeOf(scope);
    VLBreakableScope* loop = loopScopeOf(scope);
    if (traceStatements) debugger->traceFormat(str<"Statement: %@">(), statement);
    lx::executeInList(statement, scope, debugger);
    if (method && method->hasReturned_) break;
    if (loop && (loop->hasBroken_ || loop->hasContinued_)) break;
  }
}

void compoundExecute(VLCompoundStatement* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  LXSScope* block = LXSScope::class_()->alloc()->initWithParentScope(scope);
  lx::ScopeHold hold(block);
  lx::prepare(self, block, debugger);
  if (self->statements) self->statements->executeInScope_debugger(block, debugger);
  lx::finish(self, block, debugger);
}

void alternativeExecute(VLAlternative* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  lx::prepare(self, scope, debugger);
  if (self->condition->evaluateBoolInScope_debugger(scope, debugger))
    self->ifs->executeInScope_debugger(scope, debugger);
  else if (self->elses)
    self->elses->executeInScope_debugger(scope, debugger);
  lx::finish(self, scope, debugger);
}

void expressionStatementExecute(VLExpressionStatement* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  lx::prepare(self, scope, debugger);
  lx::evaluateDiscarding(self->expression_, scope, debugger);
  lx::finish(self, scope, debugger);
}

// One loop: the condition in the enclosing scope, the body in the loop's
// own; answers NO when the loop must stop after this turn.
bool runTurn(VLStatement* body, VLBreakableScope* loop, VLMethodScope* method, LXSDebugger* debugger) {
  if (body) body->executeInScope_debugger(loop, debugger);
  if (method && method->hasReturned_) return false;
  if (loop->hasBroken_) {
    loop->hasBroken_ = NO;
    return false;
  }
  loop->hasContinued_ = NO;
  return true;
}

void whileExecute(VLWhileLoop* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  VLMethodScope* method = methodScopeOf(scope);
  lx::prepare(self, scope, debugger);
  auto* loop = ks::as<VLBreakableScope>(VLBreakableScope::class_()->alloc()->initWithParentScope(scope));
  {
    lx::ScopeHold hold(loop);
    while (self->condition->evaluateBoolInScope_debugger(scope, debugger))
      if (!runTurn(self->whiles, loop, method, debugger)) break;
  }
  lx::finish(self, scope, debugger);
}

void forExecute(VLForLoop* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  VLMethodScope* method = methodScopeOf(scope);
  lx::prepare(self, scope, debugger);
  if (self->as1) lx::evaluateDiscarding(self->as1, scope, debugger);
  auto* loop = ks::as<VLBreakableScope>(VLBreakableScope::class_()->alloc()->initWithParentScope(scope));
  {
    lx::ScopeHold hold(loop);
    // A missing condition is false: the body never runs.
    while (self->condition && self->condition->evaluateBoolInScope_debugger(scope, debugger)) {
      if (!runTurn(self->fors, loop, method, debugger)) break;
      if (self->as2) lx::evaluateDiscarding(self->as2, scope, debugger);
    }
  }
  lx::finish(self, scope, debugger);
}

VLBreakableScope* enclosingLoop(VLStatement* self, LXSScope* scope, LXSDebugger* debugger, KSString* reason) {
  VLBreakableScope* loop = loopScopeOf(scope);
  if (!loop) lx::raiser(debugger)->raiseInScope_format(scope, reason);
  lx::prepare(self, scope, debugger);
  return loop;
}

void breakExecute(VLBreak* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  enclosingLoop(self, scope, debugger, str<"Break statement not within a loop">())->hasBroken_ = YES;
  lx::finish(self, scope, debugger);
}

void continueExecute(VLContinue* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  enclosingLoop(self, scope, debugger, str<"Continue statement not within a loop">())->hasContinued_ = YES;
  lx::finish(self, scope, debugger);
}

// The value goes to the method scope without passing through the
// autorelease pool: the activation answers it autoreleased once.
void returnExecute(VLReturn* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  VLMethodScope* method = methodScopeOf(scope);
  if (!method) lx::raiser(debugger)->raiseInScope_format(scope, str<"Return statement not within a method">());
  lx::prepare(self, scope, debugger);
  id value = self->expression ? lx::evaluateOwned(self->expression, scope, debugger) : nullptr;
  method->hasReturned_ = YES;
  lx::takeReturnedValue(method, value);
  lx::finish(self, scope, debugger);
}

std::atomic<uint32_t> compoundChecked{0};
std::atomic<uint32_t> listChecked{0};

}  // namespace

bool lx::bodyRunsOwnMethods(VLCompoundStatement* body) {
  SEL executing = ks::sel<"executeInScope:debugger:">();
  if (!lx::runsOwn(body, &VLCompoundStatement::_obrt_class, executing, reinterpret_cast<IMP>(compoundExecute),
                   compoundChecked) ||
      !lx::runsOwnPrologue(body))
    return false;
  return !body->statements ||
         lx::runsOwn(body->statements, &VLStatements::_obrt_class, executing, reinterpret_cast<IMP>(listExecute),
                     listChecked);
}

// The body's own prologue and epilogue are not run: with a debugger that
// can neither break nor step, all they do is note the body as the scope's
// current statement, which the first statement's prologue notes over
// before anything can read it, and note nil where the last statement's
// epilogue did.
void lx::executeBodyInMethodScope(VLCompoundStatement*, LXSStatement* const* statements, uint32_t n,
                                  VLMethodScope* method, LXSDebugger* debugger, LXSStatement** running) {
  bool traceStatements = lx::tracing(debugger, str<"Statements">());
  for (uint32_t i = 0; i < n; i++) {
    LXSStatement* statement = statements[i];
    if (traceStatements) debugger->traceFormat(str<"Statement: %@">(), statement);
    *running = statement;
    statement->executeInScope_debugger(method, debugger);
    *running = nullptr;
    // A method scope has no loop of its own to stop at.
    if (method->hasReturned_) break;
  }
}

KS_REGISTER_CATEGORY(VLStatements, LXSEval, {ks::method<listExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLCompoundStatement, LXSEval, {ks::method<compoundExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLAlternative, LXSEval, {ks::method<alternativeExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLExpressionStatement, LXSEval,
                     {ks::method<expressionStatementExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLWhileLoop, LXSEval, {ks::method<whileExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLForLoop, LXSEval, {ks::method<forExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLBreak, LXSEval, {ks::method<breakExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLContinue, LXSEval, {ks::method<continueExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLReturn, LXSEval, {ks::method<returnExecute>("executeInScope:debugger:")}, {});
