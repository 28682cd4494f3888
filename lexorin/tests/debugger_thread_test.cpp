// The shared debugger and the scopes under threads: aspects, breakpoints
// and step mode switched while four threads run statement prologues and
// trace, and typed scopes declaring beside plain ones while the switch
// that makes plain scopes keep types stays off. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLStatement.h"
#include "lexorin_fixtures.h"

namespace {

std::atomic<int> LinesWritten{0};

TEST(DebuggerThreads, SwitchesChangeWhileThreadsRunStatements) {
  ks::AutoreleasePool pool;
  LXSDebugger* debugger = LXSDebugger::class_()->alloc()->init()->autorelease();
  VLStatement* watched = statementOf(var("watched"))->retain();
  KSLogCStringFunction saved = _KSLogCStringFunction();
  _KSSetLogCStringFunction([](const char*, uint32_t, BOOL) { LinesWritten++; });
  std::atomic<int> finished{0};
  std::atomic<int> traced{0};
  constexpr int kTurns = 400;
  onThreads(
      4,
      [&](int) {
        ks::AutoreleasePool threadPool;
        LXSScope* scope = LXSScope::class_()->alloc()->init();
        VLStatement* own = statementOf(var("own"))->retain();
        for (int turn = 0; turn < kTurns; turn++) {
          ks::AutoreleasePool turnPool;
          for (VLStatement* statement : {own, watched}) {
            statement->prepareToExecuteInScope_debugger(scope, debugger);
            if (debugger->isTracingAspect(ks::str<"Statements">())) {
              debugger->traceFormat(ks::str<"Statement: %@">(), statement);
              traced++;
            }
            statement->finishExecuteInScope_debugger(scope, debugger);
          }
        }
        own->release();
        scope->release();
        finished++;
      },
      [&] {
        // Switch for as long as the threads run, so that every read meets
        // changes.
        for (int turn = 0; finished.load() < 4; turn++) {
          ks::AutoreleasePool turnPool;
          debugger->startTracingAspect(ks::str<"Statements">());
          debugger->addBreakpointAtStatement(watched);
          debugger->setStepIntoStatement(turn % 2);
          debugger->removeBreakpointAtStatement(watched);
          debugger->stopTracingAspect(ks::str<"Statements">());
          debugger->setBreakNextOnScope(nullptr);
        }
      });
  debugger->setStepIntoStatement(NO);
  _KSSetLogCStringFunction(saved);
  EXPECT_FALSE(debugger->isTracingAspect(ks::str<"Statements">()));
  EXPECT_EQ(debugger->breakpoints()->count(), 0u);
  EXPECT_GE(LinesWritten.load(), traced.load());
  watched->release();
}

TEST(DebuggerThreads, TypedScopesDeclareBesidePlainOnes) {
  ks::AutoreleasePool pool;
  LXSType* type = LXSType::class_()->objectType();
  std::atomic<int> plainTypesRecorded{0}, typedTypesMissing{0};
  onThreads(4, [&](int index) {
    ks::AutoreleasePool threadPool;
    for (int turn = 0; turn < 200; turn++) {
      ks::AutoreleasePool turnPool;
      KSString* name = ks::format("v%d", turn);
      if (index % 2) {
        LXSScope* typed = LXSTypedScope::class_()->alloc()->init()->autorelease();
        typed->declareKey_type_initialValue(name, type, nullptr);
        if (typed->variableTypes()->objectForKey(name) != type) typedTypesMissing++;
      } else {
        LXSScope* plain = LXSScope::class_()->alloc()->init()->autorelease();
        plain->declareKey_type_initialValue(name, type, nullptr);
        if (plain->variableTypes()->count() != 0) plainTypesRecorded++;
      }
    }
  });
  EXPECT_EQ(plainTypesRecorded.load(), 0);
  EXPECT_EQ(typedTypesMissing.load(), 0);
  EXPECT_FALSE(LXSScope::class_()->keepsVariableTypes());
}

}  // namespace
