// Tests of the debugger: breakpoints and step mode as the statement
// prologue meets them, the traced aspects, the lines it writes (read from
// a capture of the log) and the reasons of its raisers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSScope.h"
#include "lexorin/VLScope.h"
#include "lexorin/VLStatement.h"
#include "lexorin_fixtures.h"
#include "runtime/ks_runtime.h"

namespace {

const std::string kBreak = "Breakpoint encountered; continuing";

LXSDebugger* newDebugger() { return LXSDebugger::class_()->alloc()->init()->autorelease(); }
LXSScope* newScope() { return LXSScope::class_()->alloc()->init()->autorelease(); }

// Runs the prologue and epilogue of each statement in turn.
void stepThrough(LXSDebugger* debugger, LXSScope* scope, std::initializer_list<VLStatement*> statements) {
  for (VLStatement* statement : statements) {
    statement->prepareToExecuteInScope_debugger(scope, debugger);
    EXPECT_EQ(scope->currentStatement(), statement);
    statement->finishExecuteInScope_debugger(scope, debugger);
    EXPECT_EQ(scope->currentStatement(), nullptr);
  }
}

TEST(Debugger, BreakpointsBreakOncePerTurnAndLog) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = newDebugger();
  LXSScope* scope = newScope();
  VLStatement* body = statementOf(var("body"));
  VLStatement* other = statementOf(var("other"));
  EXPECT_EQ(debugger->breakpoints(), nullptr);
  LogCapture log;
  debugger->addBreakpointAtStatement(body);
  debugger->addBreakpointAtStatement(body);
  EXPECT_EQ(debugger->breakpoints()->count(), 2u);
  for (int turn = 0; turn < 3; turn++) stepThrough(debugger, scope, {other, body});
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(SourceChangedNotification, nullptr);
  debugger->removeBreakpointsAtStatements(arrayOf({body}));
  stepThrough(debugger, scope, {body});
  EXPECT_EQ(debugger->breakpoints()->count(), 0u);
  std::vector<std::string> expected = {"Adding breakpoint in *nil* on body", "Adding breakpoint in *nil* on body",
                                       kBreak,
                                       kBreak,
                                       kBreak,
                                       "Some Source changed",
                                       "Removing breakpoint in *nil* on body"};
  EXPECT_EQ(log.captured, expected);
}

TEST(Debugger, StepModeBreaksEverySecondStatementOfAScope) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = newDebugger();
  LXSScope* scope = newScope();
  LXSScope* elsewhere = newScope();
  VLStatement* statement = statementOf(var("s"));
  LogCapture log;
  debugger->setStepIntoStatement(YES);
  stepThrough(debugger, scope, {statement});
  EXPECT_EQ(debugger->scopeWhenToBreakNext(), scope);
  stepThrough(debugger, elsewhere, {statement});  // arms the other scope instead
  EXPECT_EQ(debugger->scopeWhenToBreakNext(), elsewhere);
  stepThrough(debugger, scope, {statement});
  EXPECT_EQ(log.count("Breakpoint"), 0u);
  stepThrough(debugger, scope, {statement});
  EXPECT_EQ(log.count("Breakpoint"), 1u);
  EXPECT_EQ(debugger->scopeWhenToBreakNext(), nullptr);
  stepThrough(debugger, scope, {statement, statement, statement, statement});
  EXPECT_EQ(log.count("Breakpoint"), 3u);
  debugger->setStepIntoStatement(NO);
  stepThrough(debugger, scope, {statement, statement, statement});
  EXPECT_EQ(log.count("Breakpoint"), 3u);
  debugger->setBreakNextOnScope(scope);
  stepThrough(debugger, scope, {statement, statement});
  EXPECT_EQ(log.count("Breakpoint"), 4u);
  // Without a debugger a statement records nothing.
  statement->prepareToExecuteInScope_debugger(scope, nullptr);
  EXPECT_EQ(scope->currentStatement(), nullptr);
}

TEST(Debugger, AspectsAndTraceLines) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = newDebugger();
  KSString* statements = S("Statements");
  EXPECT_FALSE(debugger->isTracingAspect(statements));
  debugger->startTracingAspect(statements);
  debugger->startTracingAspect(statements);
  debugger->startTracingAspect(S("Assignments"));
  EXPECT_TRUE(debugger->isTracingAspect(S("Statements")));
  debugger->stopTracingAspect(statements);
  EXPECT_FALSE(debugger->isTracingAspect(statements));
  EXPECT_TRUE(debugger->isTracingAspect(S("Assignments")));
  debugger->stopTracingAspect(S("Assignments"));
  debugger->stopTracingAspect(S("Assignments"));
  EXPECT_FALSE(debugger->isTracingAspect(S("Assignments")));

  LogCapture log;
  debugger->traceFormat(S("Statement: %@"), statementOf(var("x")));
  debugger->traceFormat(S("Assignment to %@[%d]: %@"), S("list"), 3, static_cast<id>(nullptr));
  debugger->traceFormat(S("Returned value:  %@"), S("v"));
  std::vector<std::string> expected = {"Statement: x", "Assignment to list[3]: *nil*", "Returned value:  v"};
  EXPECT_EQ(log.captured, expected);
  EXPECT_EQ(LXSDebugger::class_()->defaultDebugger(), LXSDebugger::class_()->defaultDebugger());
  EXPECT_NE(LXSDebugger::class_()->defaultDebugger(), nullptr);
}

BOOL tracesEverything(LXSDebugger*, SEL, KSString*) { return YES; }

// The evaluator's question reads the flag only while the debugger's class
// answers isTracingAspect: with its own method.
TEST(Debugger, TheEvaluatorAsksWhatTheDebuggerTraces) {
  ks::AutoreleasePool pool;
  LXSDebugger* quiet = newDebugger();
  LXSDebugger* tracing = newDebugger();
  tracing->startTracingAspect(S("Assignments"));
  obrt_method_list* everything = ks::makeMethodList({ks::method<tracesEverything>("isTracingAspect:")});
  const struct {
    LXSDebugger* debugger;
    const char* aspect;
    bool replaced;  // the class answers with tracesEverything
    bool expected;
  } cases[] = {
      {nullptr, "Assignments", false, false}, {quiet, "Assignments", false, false},
      {tracing, "Assignments", false, true},  {tracing, "Statements", false, false},
      {quiet, "Assignments", true, true},     {quiet, "Statements", false, false},
  };
  for (const auto& c : cases) {
    if (c.replaced) class_addMethods(LXSDebugger::class_(), everything);
    bool answer = lx::tracing(c.debugger, S(c.aspect));
    if (c.replaced) class_removeMethods(LXSDebugger::class_(), everything);
    EXPECT_EQ(answer, c.expected) << c.aspect << (c.replaced ? " replaced" : "");
  }
  free(everything);
}

int prologues = 0;
void countedPrologue(LXSStatement*, SEL, LXSScope*, LXSDebugger*) { prologues++; }
int noted = 0;
void countedNote(LXSScope*, SEL, LXSStatement*) { noted++; }

// The evaluator runs a statement's prologue and epilogue itself only while
// the node's class and the scope's class answer them with their own
// methods: one given at run time is sent, and taken away is not.
TEST(Debugger, ThePrologueFollowsMethodsGivenAtRunTime) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = newDebugger();
  VLStatement* statement = statementOf(var("x"));
  LXSScope* scopes[] = {newScope(), VLBreakableScope::class_()->alloc()->initWithParentScope(newScope())->autorelease(),
                        VLMethodScope::class_()->alloc()->initWithParentScope(newScope())->autorelease()};
  obrt_method_list* prologue = ks::makeMethodList({ks::method<countedPrologue>("prepareToExecuteInScope:debugger:")});
  obrt_method_list* note = ks::makeMethodList({ks::method<countedNote>("setCurrentStatement:")});
  const struct {
    const char* what;
    obrt_method_list* list;
    Class cls;
    int prologues, noted;
    bool current;  // the scope's current statement after the prologue
  } cases[] = {
      {"own methods", nullptr, nullptr, 0, 0, true},
      {"a prologue of the node's class", prologue, statement->isa, 1, 0, false},
      {"a setter of the loop scope's class", note, VLBreakableScope::class_(), 0, 1, false},
      {"a setter of the method scope's class", note, VLMethodScope::class_(), 0, 1, false},
  };
  for (const auto& c : cases) {
    for (LXSScope* scope : scopes) {
      prologues = noted = 0;
      if (c.list) class_addMethods(c.cls, c.list);
      lx::prepare(statement, scope, debugger);
      bool current = scope->_currentStatement == statement;
      lx::finish(statement, scope, debugger);
      if (c.list) class_removeMethods(c.cls, c.list);
      bool affected = !c.cls || c.cls == statement->isa || scope->isa == c.cls;
      EXPECT_EQ(prologues, affected ? c.prologues : 0) << c.what << " " << scope->isa->name;
      // The epilogue notes the scope too (nil), so a replaced setter sees both.
      EXPECT_EQ(noted, affected ? 2 * c.noted : 0) << c.what << " " << scope->isa->name;
      EXPECT_EQ(current, affected ? c.current : true) << c.what << " " << scope->isa->name;
      EXPECT_EQ(scope->_currentStatement, nullptr) << c.what << " " << scope->isa->name;
    }
  }
  // Taken away, the own methods run again, and no debugger notes nothing.
  prologues = noted = 0;
  lx::prepare(statement, scopes[1], debugger);
  EXPECT_EQ(scopes[1]->_currentStatement, statement);
  lx::finish(statement, scopes[1], debugger);
  lx::prepare(statement, scopes[1], nullptr);
  EXPECT_EQ(scopes[1]->_currentStatement, nullptr);
  EXPECT_EQ(prologues + noted, 0);
  free(prologue);
  free(note);
}

TEST(Debugger, RaisersGiveTheirReasons) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = newDebugger();
  LXSScope* scope = newScope();
  const struct {
    std::function<void()> raise;
    const char* reason;
  } cases[] = {
      {[&] { debugger->raiseInScope_format(scope, S("Bad %@ %d"), S("thing"), 2); }, "Bad thing 2"},
      {[&] { debugger->raiseInScope_notYetImplementedFormat(scope, S("%@"), S("goto")); }, "NYI: goto"},
      {[&] { debugger->raiseInScope_unexpectedTypeForValue_format(scope, S("v"), S("wanted %@"), S("int")); },
       "Unexpected type for value 'v': wanted int"},
      {[&] { debugger->raiseInScope_undefinedVariable(scope, S("q")); }, "Access to undeclared variable 'q'"},
      {[&] { debugger->raiseInScope_unexpectedNumberOfArguments_ratherThan_forFunction(scope, 3, 2, S("f")); },
       "f: 3 arguments instead of 2"},
  };
  for (const auto& c : cases) {
    Raised raised = raisedBy(c.raise);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.reason;
    EXPECT_EQ(raised.reason, c.reason);
  }
}

}  // namespace
