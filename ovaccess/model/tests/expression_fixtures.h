// What the tests of descriptions and expression arrays share: a readable
// form of a parsed result, and a stand-in for the database layer's SQL
// expression that marks what it was asked.
#pragma once

#include <string>

#include "keelson/objects/KSObject.h"

namespace exprtest {

// @name for an attribute, &name for a relationship, "text" for a string,
// #text for a number, [a, b] for an expression array (.[a, b] when its
// infix is "."), nil for nil, else the description.
std::string shape(id value);

// A new autoreleased stand-in answering sqlStringForAttribute: with
// "T.<name>" and sqlStringForAttributePath: with "PATH(<names joined by .>)".
id sqlExpressionDouble();

}  // namespace exprtest
