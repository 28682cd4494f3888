// Method and function activation, and method and function definitions run
// as statements. An activation's state lives in its own method scope, which
// also keeps the class defining the method so that super sends start above
// it, whatever the receiver's class.
#include <atomic>
#include <memory>
#include <vector>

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
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLExceptionStatement.h"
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

struct lx::ActivationPlan {
  struct Parameter {
    KSString* key;  // a copy of the name, retained
    uint64_t mark;  // its lx::nameMark
  };
  KSArray* parameters;        // the node's (not retained): the plan stands while they are the node's
  VLCompoundStatement* body;  // likewise
  bool function;
  bool dealloc;      // named "dealloc": no "self" of its own under the global scope
  bool distinct;     // no two parameters share a name and none is "self"
  bool bodyInScope;  // no declaration of the body's own block names a parameter or "self"
  std::vector<Parameter> keys;
  // The body's list and its statements, which never change after the
  // list's initializer.
  VLStatements* list;
  std::vector<LXSStatement*> statements;
  // What the classes' methods allow, as found at a dispatch generation:
  // (generation + 1) << 32 | the kOwn bits below.
  std::atomic<uint64_t> owns{0};
  ~ActivationPlan() {
    for (Parameter& p : keys) KSRelease(p.key);
  }
};

void lx::freeActivationPlan(ActivationPlan* plan) { delete plan; }

namespace {

bool sameText(KSString* a, KSString* b) { return a == b || a->isEqualToString(b); }

bool namesParameterOrSelf(KSString* name, KSArray* parameters) {
  if (sameText(name, str<"self">())) return true;
  for (uint32_t i = 0, n = parameters ? parameters->count() : 0; i < n; i++)
    if (sameText(name, ks::as<KSString>(parameters->objectAtIndex(i)))) return true;
  return false;
}

// Whether running statement in a scope declares nothing there that a
// parameter or "self" might hold: a declaration of other names, or a kind
// of statement that declares nothing in the scope it is given (blocks,
// loops and guarded blocks declare in scopes of their own). Any other kind
// (a method or function definition, a typedef, a flavour's own node)
// answers no.
bool leavesParametersAlone(LXSStatement* statement, KSArray* parameters) {
  if (!statement) return true;
  Class cls = statement->isa;
  if (cls == &VLVariableDeclaration::_obrt_class) {
    auto* declaration = ks::as<VLVariableDeclaration>(statement);
    for (uint32_t i = 0; i < declaration->_count; i++)
      if (namesParameterOrSelf(ks::as<KSString>(declaration->_variables[i].name), parameters)) return false;
    return true;
  }
  if (cls == &VLAlternative::_obrt_class) {
    auto* alternative = ks::as<VLAlternative>(statement);
    return leavesParametersAlone(alternative->ifs, parameters) && leavesParametersAlone(alternative->elses, parameters);
  }
  for (Class declaresNothing :
       {&VLReturn::_obrt_class, &VLExpressionStatement::_obrt_class, &VLBreak::_obrt_class, &VLContinue::_obrt_class,
        &VLCompoundStatement::_obrt_class, &VLWhileLoop::_obrt_class, &VLForLoop::_obrt_class,
        &VLExceptionHandler::_obrt_class, &VLExceptionVoidReturn::_obrt_class, &VLExceptionValueReturn::_obrt_class})
    if (cls == declaresNothing) return true;
  return false;
}

// Whether node is a modern function (of that class or a subclass); a
// plain method answers without walking the chain.
bool isFunctionNode(VLStatement* node) {
  if (node->isa == &VLMethod::_obrt_class) return false;
  for (Class c = node->isa; c; c = c->super_class)
    if (c == &VLModernFunction::_obrt_class) return true;
  return false;
}

lx::ActivationPlan* makePlan(VLStatement* node) {
  auto* plan = new lx::ActivationPlan{};
  bool function = isFunctionNode(node);
  KSString* name;
  if (function) {
    auto* f = ks::as<VLModernFunction>(node);
    name = f->name_, plan->parameters = f->parameters, plan->body = f->body_;
  } else {
    auto* m = ks::as<VLMethod>(node);
    name = m->name_, plan->parameters = m->parameters_, plan->body = m->body_;
  }
  plan->function = function;
  plan->dealloc = name->isEqualToString(str<"dealloc">());
  plan->distinct = true;
  uint32_t n = plan->parameters ? plan->parameters->count() : 0;
  for (uint32_t i = 0; i < n; i++) {
    auto* key = ks::as<KSString>(plan->parameters->objectAtIndex(i));
    if (sameText(key, str<"self">())) plan->distinct = false;
    for (const lx::ActivationPlan::Parameter& earlier : plan->keys)
      if (sameText(earlier.key, key)) plan->distinct = false;
    plan->keys.push_back({ks::as<KSString>(key->copyWithZone(nullptr)), lx::nameMark(key)});
  }
  plan->bodyInScope = true;
  plan->list = plan->body ? plan->body->statements : nullptr;
  for (uint32_t i = 0, count = plan->list ? plan->list->_count : 0; i < count; i++) {
    auto* statement = ks::as<LXSStatement>(plan->list->_items[i]);
    plan->statements.push_back(statement);
    if (plan->bodyInScope) plan->bodyInScope = leavesParametersAlone(statement, plan->parameters);
  }
  return plan;
}

std::atomic<lx::ActivationPlan*>& planField(VLStatement* node, bool function) {
  return function ? ks::as<VLModernFunction>(node)->_plan : ks::as<VLMethod>(node)->_plan;
}

// The node's plan, made at its first activation. A node whose parameters
// or body were replaced since gets a plan of its own for this activation.
const lx::ActivationPlan* planFor(VLStatement* node, std::unique_ptr<lx::ActivationPlan>& fresh) {
  bool function = isFunctionNode(node);
  std::atomic<lx::ActivationPlan*>& field = planField(node, function);
  lx::ActivationPlan* plan = field.load(std::memory_order_acquire);
  if (!plan) {
    lx::ActivationPlan* made = makePlan(node);
    if (field.compare_exchange_strong(plan, made, std::memory_order_acq_rel, std::memory_order_acquire))
      plan = made;
    else
      delete made;
  }
  KSArray* parameters = function ? ks::as<VLModernFunction>(node)->parameters : ks::as<VLMethod>(node)->parameters_;
  VLCompoundStatement* body = function ? ks::as<VLModernFunction>(node)->body_ : ks::as<VLMethod>(node)->body_;
  VLStatements* list = body ? body->statements : nullptr;
  if (plan->parameters == parameters && plan->body == body && plan->list == list) return plan;
  fresh.reset(makePlan(node));
  return fresh.get();
}

// A debugger that can neither break, step nor trace: with it, the body's
// statements may run in the method scope, where no prologue can tell.
bool quiet(LXSDebugger* debugger) {
  return !debugger ||
         (debugger->isa == &LXSDebugger::_obrt_class && !debugger->_anythingOn->load(std::memory_order_acquire));
}

std::atomic<uint32_t> methodScopeDeclaresChecked{0};

constexpr uint32_t kOwnDeclarations = 1;  // a method scope declares with LXSScope's own method
constexpr uint32_t kOwnBody = 2;          // the body, its list and its prologue are the evaluator's own

// The kOwn bits for an activation of plan, looked up again whenever the
// runtime's methods change; scope is the activation's method scope.
uint32_t owned(const lx::ActivationPlan* plan, VLMethodScope* scope) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  uint64_t known = plan->owns.load(std::memory_order_relaxed);
  if (known >> 32 == uint64_t(now) + 1) return static_cast<uint32_t>(known);
  uint32_t bits = 0;
  if (lx::runsOwnDeclaration(scope, &VLMethodScope::_obrt_class, methodScopeDeclaresChecked)) bits |= kOwnDeclarations;
  if (plan->body && lx::bodyRunsOwnMethods(plan->body)) bits |= kOwnBody;
  // Only a scope of the class itself answers for the class.
  if (scope->isa == &VLMethodScope::_obrt_class)
    const_cast<lx::ActivationPlan*>(plan)->owns.store((uint64_t(now) + 1) << 32 | bits, std::memory_order_relaxed);
  return bits;
}

}  // namespace

// The body's statements run in the method scope itself, where nothing can
// tell it from a block scope of the body's own: the body declares no
// parameter's name nor "self", the debugger cannot break or step, and the
// nodes run the evaluator's own methods. Its guard then stands for each
// statement's too, making the statement's reason on the way out.
id lx::activate(VLStatement* node, LXSScope* parent, LXSDebugger* debugger, id receiver, id* arguments,
                uint32_t argumentCount, Class definingClass) {
  std::unique_ptr<ActivationPlan> fresh;
  const ActivationPlan* plan = planFor(node, fresh);
  bool function = plan->function;
  KSString* name;
  VLCompoundStatement* body = plan->body;
  KSArray* parameters = plan->parameters;
  if (function) {
    name = ks::as<VLModernFunction>(node)->name_;
  } else {
    auto* m = ks::as<VLMethod>(node);
    name = m->name_;
    if (!definingClass && m->className_) definingClass = KSClassFromString(m->className_);
  }
  VLMethodScope* scope = lx::newMethodScope(parent);
  lx::MethodScopeHold hold(scope);
  scope->_definingClass = definingClass;
  // Methods of scripted objects find "self" in the object's scope; a
  // dealloc under the global scope has none of its own. The global scope
  // is a root, so a scope with a parent is not it.
  bool ownSelf = parent && !parent->_parent && parent == Tindle::class_()->globalScope() && !plan->dealloc;
  uint32_t n = static_cast<uint32_t>(plan->keys.size());
  uint32_t owns = owned(plan, scope);
  if (plan->distinct && scope->_slotCount == 0 && (owns & kOwnDeclarations) && scope->isa == &VLMethodScope::_obrt_class &&
      !lx::detail::keepsVariableTypesFlag.load(std::memory_order_relaxed)) {
    // The plan's names live as long as the node, which outlives its
    // activation; lx::endMethodScope has a scope held past it own them.
    for (uint32_t i = 0; i < n; i++)
      lx::declareBorrowing(scope, plan->keys[i].key, plan->keys[i].mark,
                           i < argumentCount && arguments ? arguments[i] : nullptr);
    static const uint64_t selfMark = lx::nameMark(str<"self">());
    if (ownSelf) lx::declareBorrowing(scope, str<"self">(), selfMark, receiver);
  } else {
    LXSType* objectType = LXSType::class_()->objectType();
    for (uint32_t i = 0; i < n; i++)
      scope->declareKey_type_initialValue(ks::as<KSString>(parameters->objectAtIndex(i)), objectType,
                                          i < argumentCount && arguments ? arguments[i] : nullptr);
    if (ownSelf) scope->declareKey_type_initialValue(str<"self">(), objectType, receiver);
  }
  lx::prepare(node, scope, debugger);
  bool traced = lx::tracing(debugger, str<"ScriptedMessages">());
  if (traced) {
    debugger->traceFormat(function ? str<"Entering function: %@">() : str<"Entering method: %@">(), name);
    traceParameters(debugger, parameters, scope);
  }
  scope->hasReturned_ = NO;
  if (scope->returnedValue_) scope->setReturnedValue(nullptr);
  bool inScope = body && plan->bodyInScope && quiet(debugger) && (owns & kOwnBody);
  LXSStatement* running = nullptr;
  KS_DURING
    if (inScope) {
      scope->_holdsBody = YES;
      lx::executeBodyInMethodScope(body, plan->statements.data(), static_cast<uint32_t>(plan->statements.size()),
                                   scope, debugger, &running);
    } else if (body) {
      body->executeInScope_debugger(scope, debugger);
    }
  KS_HANDLER
    KSException* passing =
        running ? lx::exceptionThroughStatement(running, scope, debugger, localException) : localException;
    lx::raiser(debugger)->raiseInScope_format(scope, str<"Exception while executing method %@: \n%@">(), name,
                                              passing);
  KS_ENDHANDLER
  scope->hasReturned_ = NO;
  if (traced) {
    debugger->traceFormat(function ? str<"Exiting function: %@ ">() : str<"Exiting method: %@ ">(), name);
    traceParameters(debugger, parameters, scope);
    debugger->traceFormat(str<"Returned value:  %@">(), scope->returnedValue());
  }
  lx::finish(node, scope, debugger);
  // The scope's reference goes to the caller's pool.
  id answer = scope->returnedValue_;
  scope->returnedValue_ = nullptr;
  return KSAutorelease(answer);
}

obrt_super lx::superRecord(LXSScope* scope) {
  id receiver = lx::selfIn(scope);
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
