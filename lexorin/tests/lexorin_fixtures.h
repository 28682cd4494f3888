// Helpers shared by the scripting library's tests: strings and arrays from
// C++ values and short makers of tree nodes, beside the control layer's
// helpers (what a block raised, the text of an object).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "keelson/objects/KSObject.h"
#include "ovcontrol/tests/ovcontrol_fixtures.h"

struct KSArray;
struct KSString;
struct LXSType;
struct VLExpression;
struct VLModule;
struct VLStatement;
struct VLStatements;

KSString* S(const char* text);
// An array of the objects, in order.
KSArray* arrayOf(std::initializer_list<id> objects);

// Autoreleased nodes.
VLExpression* var(const char* name);
VLExpression* binary(const char* op, VLExpression* left, VLExpression* right);
VLStatement* statementOf(VLExpression* expression);
VLStatements* listOf(std::initializer_list<id> statements);
// The module of a class Thing (of KSObject) with one declaration of the
// object variables names and no methods.
VLModule* moduleDeclaring(KSArray* names);

// The threads each tree thread test runs at once.
constexpr int kThreads = 4;
// The object's retain count.
uint32_t countOf(id object);
// The type of an object variable.
LXSType* objectType();
