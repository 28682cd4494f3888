#include "lexorin_fixtures.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLModule.h"
#include "lexorin/VLOperatorExpression.h"
#include "lexorin/VLReferenceExpression.h"

uint32_t countOf(id object) { return ks::rootFace(object)->retainCount(); }

LXSType* objectType() { return LXSType::class_()->objectType(); }

KSString* S(const char* text) { return KSString::class_()->stringWithCString(text); }

KSArray* arrayOf(std::initializer_list<id> objects) {
  std::vector<id> items(objects);
  return KSArray::class_()->arrayWithObjects_count(items.data(), static_cast<uint32_t>(items.size()));
}

VLExpression* var(const char* name) { return VLVariableRef::class_()->alloc()->initWithVariableName(S(name))->autorelease(); }

VLExpression* binary(const char* op, VLExpression* left, VLExpression* right) {
  return VLBinaryExpression::class_()->alloc()->initWithOperator_operand1_operand2(S(op), left, right)->autorelease();
}

VLStatement* statementOf(VLExpression* expression) {
  return VLExpressionStatement::class_()->alloc()->initWithExpression(expression)->autorelease();
}

VLStatements* listOf(std::initializer_list<id> statements) {
  return VLStatements::class_()->alloc()->initWithArrayOfStatements(arrayOf(statements))->autorelease();
}

VLModule* moduleDeclaring(KSArray* names) {
  VLVariableDeclaration* declaration =
      VLVariableDeclaration::class_()
          ->alloc()
          ->initWithVariableNames_type_expressions(names, LXSType::class_()->objectType(), nullptr)
          ->autorelease();
  return VLModule::class_()
      ->alloc()
      ->initWithDeclarations_methods_className_superClassName_categories(arrayOf({declaration}), arrayOf({}),
                                                                         S("Thing"), S("KSObject"), arrayOf({}))
      ->autorelease();
}
