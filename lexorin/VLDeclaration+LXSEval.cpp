// Declarations run as statements: variables are declared in the current
// scope, initializers evaluated from the last variable to the first;
// typedefs go to the global scope as types of types.
#include "keelson/collections/KSArray.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLDeclaration.h"

namespace {

void variablesExecute(VLVariableDeclaration* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  uint32_t n = self->_count;
  if (n == 0) return;
  lx::prepare(self, scope, debugger);
  for (uint32_t i = n; i-- > 0;) {
    auto* name = ks::as<KSString>(self->_variables[i].name);
    VLExpression* initializer = self->expressionForVariable(name);
    id value = initializer ? initializer->evaluateInScope_debugger(scope, debugger) : nullptr;
    scope->declareKey_type_initialValue(name, self->type_, value);
  }
  lx::finish(self, scope, debugger);
}

void typedefExecute(VLTypeDeclaration* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  lx::prepare(self, scope, debugger);
  scope->globalScope()->declareKey_type_initialValue(self->name_, LXSTypeType::class_()->typeTypeWithType(self->type_),
                                                     nullptr);
  lx::finish(self, scope, debugger);
}

}  // namespace

KS_REGISTER_CATEGORY(VLVariableDeclaration, LXSEval, {ks::method<variablesExecute>("executeInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLTypeDeclaration, LXSEval, {ks::method<typedefExecute>("executeInScope:debugger:")}, {});
