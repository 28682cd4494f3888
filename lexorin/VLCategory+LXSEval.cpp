// Running a script category: it defines (or resets) its category of the
// class, then runs its method definitions, each of which installs its
// method through +addMethod:toBeExecutedInScope:debugger:. A definition
// also declares its key "-[<class> <method>]" in the scope it runs in, so
// before the category runs again the keys its previous run declared there
// are undeclared: otherwise the second run would remove the category's
// methods and then fail at its first definition with "Redefinition of
// variable", leaving the class without them.
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSGenericImplementations.h"
#include "lexorin/LXSMethodLists.h"
#include "lexorin/LXSScriptedClassSupport.h"
#include "lexorin/VLCategory.h"
#include "lexorin/VLMethod.h"
#include "lexorin/_VLMethodContext.h"

namespace {

void categoryExecute(VLCategory* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  if (KSArray* previous = lx::methodNamesOfList(self->className, self->categoryName))
    for (uint32_t i = 0, n = previous->count(); i < n; i++)
      scope->undeclareKey(ks::format("-[%@ %@]", self->className, previous->objectAtIndex(i)));
  LXSDefineAndResetCategory(self->className, self->categoryName, scope, debugger);
  self->statements_->executeInScope_debugger(scope, debugger);
}

void addMethod(Class, SEL, VLMethod* method, LXSScope* scope, LXSDebugger* debugger) {
  auto* context = KSAutorelease(_VLMethodContext::class_()->alloc()->initWithMethod_scope_debugger(method, scope, debugger));
  const char* types = LXSTypeForObjectMethod(LXSMethodArgumentCount(method->name_));
  IMP imp = lx::genericImplementation(lx::Generic::categoryMethod, types);
  LXSAddMethodToCategory(method->className_, method->categoryName_, method->name_, types, imp, context, scope,
                         debugger);
}

}  // namespace

KS_REGISTER_CATEGORY(VLCategory, LXSEval, {ks::method<categoryExecute>("executeInScope:debugger:")},
                     {ks::method<addMethod>("addMethod:toBeExecutedInScope:debugger:")});
