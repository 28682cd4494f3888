// Method and function activation, and method and function definitions run
// as statements. An activation's state lives in its own method scope, which
// also keeps the class defining the method so that super sends start above
// it, whatever the receiver's class.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSMessageSend.h"
#include "lexorin/LXSType.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLCategory.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLMethod.h"
#include "lexorin/VLScope.h"

namespace {

using ks::str;

void traceParameters(LXSDebugger* debugger, KSArray* parameters, LXSScope* scope) {
  uint32_t n = parameters ? parameters->count() : 0;
  if (n == 0) return;
  debugger->traceFormat(str<"parameters:">());
  for (uint32_t i = 0; i < n; i++) {
    auto* name = ks::as<KSString>(parameters->objectAtIndex(i));
    debugger->traceFormat(str<"  %@ = %@">(), name, scope->valueForKey(name));
  }
}

id methodExecute(VLMethod* self, SEL, LXSScope* parent, LXSDebugger* debugger, id receiver, id* arguments) {
  uint32_t n = self->parameters_ ? self->parameters_->count() : 0;
  return lx::activate(self, parent, debugger, receiver, arguments, n, nullptr);
}

id functionExecute(VLModernFunction* self, SEL, LXSScope* parent, LXSDebugger* debugger, id receiver, id* arguments) {
  uint32_t n = self->parameters ? self->parameters->count() : 0;
  return lx::activate(self, parent, debugger, receiver, arguments, n, nullptr);
}

// A definition inside a category installs the method on its class.
void methodDefine(VLMethod* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  KSString* key = ks::format("-[%@ %@]", self->className_, self->name_);
  LXSSelectorFromString(self->name_);
  lx::prepare(self, scope, debugger);
  scope->declareKey_type_initialValue(key, LXSType::class_()->genericMethodType(), self);
  ks::send<void>(VLCategory::class_(), ks::sel<"addMethod:toBeExecutedInScope:debugger:">(), self, scope, debugger);
  lx::finish(self, scope, debugger);
}

void functionDefine(VLModernFunction* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  LXSSelectorFromString(self->name_);
  lx::prepare(self, scope, debugger);
  KSString* plain = ks::as<KSString>(self->name_->componentsSeparatedByString(str<":">())->objectAtIndex(0));
  scope->declareKey_type_initialValue(plain, LXSType::class_()->genericMethodType(), self);
  lx::finish(self, scope, debugger);
}

}  // namespace

id lx::activate(VLStatement* node, LXSScope* parent, LXSDebugger* debugger, id receiver, id* arguments,
                uint32_t argumentCount, Class definingClass) {
  bool function = ks::rootFace(node)->isKindOfClass(VLModernFunction::class_());
  KSString* name;
  KSArray* parameters;
  VLCompoundStatement* body;
  if (function) {
    auto* f = ks::as<VLModernFunction>(node);
    name = f->name_, parameters = f->parameters, body = f->body_;
  } else {
    auto* m = ks::as<VLMethod>(node);
    name = m->name_, parameters = m->parameters_, body = m->body_;
    if (!definingClass && m->className_) definingClass = KSClassFromString(m->className_);
  }
  auto* scope = ks::as<VLMethodScope>(VLMethodScope::class_()->alloc()->initWithParentScope(parent));
  lx::ScopeHold hold(scope);
  scope->_definingClass = definingClass;
  LXSType* objectType = LXSType::class_()->objectType();
  for (uint32_t i = 0, n = parameters ? parameters->count() : 0; i < n; i++)
    scope->declareKey_type_initialValue(ks::as<KSString>(parameters->objectAtIndex(i)), objectType,
                                        i < argumentCount && arguments ? arguments[i] : nullptr);
  // Methods of scripted objects find "self" in the object's scope; a
  // dealloc under the global scope has none of its own.
  if (parent == Tindle::class_()->globalScope() && !name->isEqualToString(str<"dealloc">()))
    scope->declareKey_type_initialValue(str<"self">(), objectType, receiver);
  lx::prepare(node, scope, debugger);
  bool traced = lx::tracing(debugger, str<"ScriptedMessages">());
  if (traced) {
    debugger->traceFormat(function ? str<"Entering function: %@">() : str<"Entering method: %@">(), name);
    traceParameters(debugger, parameters, scope);
  }
  scope->setHasReturned(NO);
  scope->setReturnedValue(nullptr);
  KS_DURING
    if (body) body->executeInScope_debugger(scope, debugger);
  KS_HANDLER
    lx::raiser(debugger)->raiseInScope_format(scope, str<"Exception while executing method %@: \n%@">(), name,
                                              localException);
  KS_ENDHANDLER
  scope->setHasReturned(NO);
  if (traced) {
    debugger->traceFormat(function ? str<"Exiting function: %@ ">() : str<"Exiting method: %@ ">(), name);
    traceParameters(debugger, parameters, scope);
    debugger->traceFormat(str<"Returned value:  %@">(), scope->returnedValue());
  }
  lx::finish(node, scope, debugger);
  return KSAutorelease(KSRetain(scope->returnedValue()));
}

obrt_super lx::superRecord(LXSScope* scope) {
  id receiver = scope->valueForKey(str<"self">());
  auto* method = ks::as<VLMethodScope>(scope->firstMethodScope());
  Class start = method && method->_definingClass ? method->_definingClass : (receiver ? receiver->isa : nullptr);
  return obrt_super{receiver, start ? class_getSuperclass(start) : nullptr};
}

KS_REGISTER_CATEGORY(VLMethod, LXSEval,
                     {ks::method<methodExecute>("executeInParentScope:debugger:forSelf:arguments:"),
                      ks::method<methodDefine>("executeInScope:debugger:")},
                     {});
KS_REGISTER_CATEGORY(VLModernFunction, LXSEval,
                     {ks::method<functionExecute>("executeInParentScope:debugger:forSelf:arguments:"),
                      ks::method<functionDefine>("executeInScope:debugger:")},
                     {});
