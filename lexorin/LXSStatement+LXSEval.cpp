// The language-neutral evaluation defaults: nodes and modules of another
// flavour raise "NYI" for what they do not answer, truth values of any
// expression, and the neutral statement list, which runs every statement
// and never stops early. The class's +initialize makes the tables of
// installed script methods.
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSMethodLists.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSNumberOperations.h"
#include "lexorin/LXSStatement.h"

namespace {

using ks::sel;
using ks::str;

void initialize(Class self, SEL) {
  if (self != &LXSStatement::_obrt_class) return;
  lx::makeMethodTables();
  lx::cacheNumberClasses();
}

void statementExecute(LXSStatement* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  lx::prepare(self, scope, debugger);
  lx::raiser(debugger)->raiseInScope_notYetImplementedFormat(scope, str<"-[%@ executeInScope:debugger:]">(),
                                                             KSStringFromClass(self->isa));
}

id expressionEvaluate(LXSExpression* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  lx::raiser(debugger)->raiseInScope_notYetImplementedFormat(scope, str<"-[%@ evaluateInScope:debugger:]">(),
                                                             KSStringFromClass(self->isa));
}

void expressionAssign(LXSExpression* self, SEL, id, LXSScope* scope, LXSDebugger* debugger) {
  lx::raiser(debugger)->raiseInScope_notYetImplementedFormat(scope, str<"-[%@ assignToValue:inScope:debugger:]">(),
                                                             KSStringFromClass(self->isa));
}

BOOL evaluateBool(LXSExpression* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  id value = self->evaluateInScope_debugger(scope, debugger);
  if (!value) return NO;
  KSNumber::Meta<KSNumber>* numbers = KSNumber::class_();
  if (ks::rootFace(value)->isEqual(numbers->numberWithBool(YES))) return YES;
  if (ks::rootFace(value)->isEqual(numbers->numberWithBool(NO))) return NO;
  if (ks::rootFace(value)->isKindOfClass(numbers)) return ks::as<KSNumber>(value)->intValue() != 0;
  return YES;
}

void statementsExecute(LXSStatements* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  for (uint32_t i = 0; i < self->_count; i++)
    lx::executeInList(ks::as<LXSStatement>(self->_items[i]), scope, debugger);
}

[[noreturn]] void moduleNotYetImplemented(LXSModule* self, SEL cmd, LXSScope* scope, LXSDebugger* debugger) {
  lx::raiser(debugger)->raiseInScope_notYetImplementedFormat(scope, str<"%@">(), _KSFullMethodName(self, cmd));
}

id moduleAwaken(LXSModule* self, SEL cmd, id, LXSScope* scope, LXSDebugger* debugger) {
  moduleNotYetImplemented(self, cmd, scope, debugger);
}
id moduleEvaluate(LXSModule* self, SEL cmd, KSString*, id, uint32_t, id*, LXSScope* scope, LXSDebugger* debugger) {
  moduleNotYetImplemented(self, cmd, scope, debugger);
}
id moduleEvaluateNative(LXSModule* self, SEL cmd, KSString*, id, uint32_t, uintptr_t*, LXSScope* scope,
                        LXSDebugger* debugger) {
  moduleNotYetImplemented(self, cmd, scope, debugger);
}

}  // namespace

bool lx::detail::confirmOwn(std::atomic<uint32_t>& checked, Class cls, SEL sel, IMP imp, uint32_t now) {
  if (class_lookupMethod(cls, sel) != imp) return false;
  checked.store(now + 1, std::memory_order_relaxed);
  return true;
}

namespace {

[[noreturn]] void raiseThroughStatement(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger,
                                        KSException* passing) {
  lx::raiser(debugger)->raiseInScope_format(scope, str<"Exception while executing statement : \n%@\n%@">(),
                                            statement, passing);
}

}  // namespace

void lx::executeInList(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger) {
  KS_DURING
    statement->executeInScope_debugger(scope, debugger);
  KS_HANDLER
    raiseThroughStatement(statement, scope, debugger, localException);
  KS_ENDHANDLER
}

KSException* lx::exceptionThroughStatement(LXSStatement* statement, LXSScope* scope, LXSDebugger* debugger,
                                           KSException* passing) {
  KSException* raised = nullptr;
  KS_DURING
    raiseThroughStatement(statement, scope, debugger, passing);
  KS_HANDLER
    raised = localException;
  KS_ENDHANDLER
  return raised;
}

KS_REGISTER_CATEGORY(LXSStatement, LXSEval, {ks::method<statementExecute>("executeInScope:debugger:")},
                     {ks::method<initialize>("initialize")});
KS_REGISTER_CATEGORY(LXSExpression, LXSEval,
                     {ks::method<expressionEvaluate>("evaluateInScope:debugger:"),
                      ks::method<expressionAssign>("assignToValue:inScope:debugger:"),
                      ks::method<evaluateBool>("evaluateBoolInScope:debugger:")},
                     {});
KS_REGISTER_CATEGORY(LXSStatements, LXSEval, {ks::method<statementsExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(LXSModule, LXSEval,
                     {ks::method<moduleAwaken>("scopeForAwakeningSelf:inParentScope:debugger:"),
                      ks::method<moduleEvaluate>("evaluateMethodNamed:forSelf:count:arguments:inScope:debugger:"),
                      ks::method<moduleEvaluateNative>(
                          "evaluateMethodNamed:forSelf:count:nativeArguments:inScope:debugger:")},
                     {});
