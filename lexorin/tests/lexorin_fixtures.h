// Helpers shared by the scripting library's tests: what a block raised, the
// text of strings and descriptions, and short makers of tree nodes.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;
struct VLExpression;
struct VLStatement;
struct VLStatements;

struct Raised {
  std::string name;  // empty when the block raised nothing
  std::string reason;
  id userInfo = nil;  // kept by the autorelease pool in force
};
Raised raisedBy(const std::function<void()>& block);

KSString* S(const char* text);
std::string text(KSString* string);
// The description of any object, or "nil".
std::string describe(id object);
// An array of the objects, in order.
KSArray* arrayOf(std::initializer_list<id> objects);

// Autoreleased nodes.
VLExpression* var(const char* name);
VLExpression* binary(const char* op, VLExpression* left, VLExpression* right);
VLStatement* statementOf(VLExpression* expression);
VLStatements* listOf(std::initializer_list<id> statements);
