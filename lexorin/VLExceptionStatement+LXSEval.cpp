// Running guarded blocks: the guarded part in a scope of its own; a raised
// exception runs the handler in a second scope holding it as
// "localException". A handler that raises again with a message to
// localException would wrap the reason once more; that one prefix is
// taken off.
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLExceptionStatement.h"
#include "lexorin/VLScope.h"

namespace {

using ks::str;

void handlerExecute(VLExceptionHandler* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  KSException* caught = nullptr;
  {
    LXSScope* guarded = LXSScope::class_()->alloc()->initWithParentScope(scope);
    lx::ScopeHold hold(guarded);
    KS_DURING
      lx::prepare(self, guarded, debugger);
      self->_duringStatement->executeInScope_debugger(guarded, debugger);
      lx::finish(self, guarded, debugger);
    KS_HANDLER
      lx::finish(self, guarded, debugger);
      caught = localException;
    KS_ENDHANDLER
  }
  if (!caught) return;

  LXSScope* handling = LXSScope::class_()->alloc()->initWithParentScope(scope);
  lx::ScopeHold hold(handling);
  lx::prepare(self, handling, debugger);
  handling->declareKey_type_initialValue(str<"localException">(), LXSType::class_()->objectType(), caught);
  KSException* raised = nullptr;
  KS_DURING
    if (self->_handlerStatement) self->_handlerStatement->executeInScope_debugger(handling, debugger);
  KS_HANDLER
    raised = localException;
  KS_ENDHANDLER
  lx::finish(self, handling, debugger);
  if (!raised) return;
  KSString* prefix = str<"Exception while evaluating Tindle expression [localException raise]: \n">();
  KSString* reason = raised->reason();
  if (reason && reason->hasPrefix(prefix))
    raised = KSException::class_()->exceptionWithName_reason_userInfo(
        raised->name(), reason->substringFromIndex(prefix->length()), raised->userInfo());
  raised->raise();
}

VLMethodScope* enclosingMethod(LXSScope* scope, LXSDebugger* debugger, KSString* reason) {
  auto* method = ks::as<VLMethodScope>(scope->firstMethodScope());
  if (!method) lx::raiser(debugger)->raiseInScope_format(scope, reason);
  return method;
}

void voidReturnExecute(VLExceptionVoidReturn*, SEL, LXSScope* scope, LXSDebugger* debugger) {
  VLMethodScope* method = enclosingMethod(scope, debugger, str<"KS_VOIDRETURN statement not within a method">());
  method->setHasReturned(YES);
  method->setReturnedValue(nullptr);
}

void valueReturnExecute(VLExceptionValueReturn* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  VLMethodScope* method = enclosingMethod(scope, debugger, str<"KS_VALUERETURN statement not within a method">());
  lx::prepare(self, scope, debugger);
  id value = self->_expression ? self->_expression->evaluateInScope_debugger(scope, debugger) : nullptr;
  method->setHasReturned(YES);
  method->setReturnedValue(value);
  lx::finish(self, scope, debugger);
}

}  // namespace

KS_REGISTER_CATEGORY(VLExceptionHandler, LXSEval, {ks::method<handlerExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLExceptionVoidReturn, LXSEval, {ks::method<voidReturnExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLExceptionValueReturn, LXSEval, {ks::method<valueReturnExecute>("executeInScope:debugger:")},
                     {});
