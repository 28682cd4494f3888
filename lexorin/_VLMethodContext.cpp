// Method contexts and the generic category method, which finds the context
// of its receiver's class (or a superclass) and selector and runs the
// method with it. Category methods take and answer objects.
#include "lexorin/_VLMethodContext.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "lexorin/LXSGenericImplementations.h"
#include "lexorin/LXSMethodLists.h"
#include "lexorin/VLMethod.h"

namespace {

using ks::sel;

_VLMethodContext* initContext(_VLMethodContext* self, SEL, VLMethod* method, LXSScope* scope, LXSDebugger* debugger) {
  self = ks::sendSuper<_VLMethodContext*>(&_VLMethodContext::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->method = KSRetain(method);
  self->scope = KSRetain(scope);
  self->debugger = KSRetain(debugger);
  return self;
}

void contextDealloc(_VLMethodContext* self, SEL) {
  KSRelease(self->method);
  KSRelease(self->scope);
  KSRelease(self->debugger);
  ks::sendSuper<void>(&_VLMethodContext::_obrt_class, self, sel<"dealloc">());
}

// The registered form, for a method of one argument.
id genericMethodForVLCategory(id self, SEL cmd, id argument) { return lx::runCategoryMethod(self, cmd, &argument, 1); }

}  // namespace

id lx::runCategoryMethod(id receiver, SEL sel, id* arguments, uint32_t count) {
  auto* context = ks::as<_VLMethodContext>(LXSMethodContextForClassAndSel(receiver->isa, sel));
  if (!context) return nullptr;
  KSArray* parameters = context->method->parameters_;
  uint32_t n = parameters ? parameters->count() : 0;
  // A caller passing fewer words than the method has parameters leaves nil.
  std::vector<id> words(n, nullptr);
  for (uint32_t i = 0; i < n && i < count; i++) words[i] = arguments[i];
  return context->method->executeInParentScope_debugger_forSelf_arguments(context->scope, context->debugger, receiver,
                                                                          n ? words.data() : nullptr);
}

KS_CLASS_DEFINITION(_VLMethodContext, KSObject);
KS_REGISTER_CLASS(_VLMethodContext,
                  {ks::method<initContext>("initWithMethod:scope:debugger:"), ks::method<contextDealloc>("dealloc"),
                   ks::method<genericMethodForVLCategory>("_genericMethodForVLCategory:")},
                  {});
