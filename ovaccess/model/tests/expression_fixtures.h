// What the tests of descriptions and expression arrays share: a readable
// form of a parsed result, and a stand-in for the database layer's SQL
// expression that marks what it was asked, and a small model whose entities
// reach each other through simple and flattened relationships.
#pragma once

#include <string>

#include "keelson/objects/KSObject.h"

struct OVModel;

namespace exprtest {

// @name for an attribute, &name for a relationship, "text" for a string,
// #text for a number, [a, b] for an expression array (.[a, b] when its
// infix is "."), nil for nil, else the description.
std::string shape(id value);

// A new autoreleased stand-in answering sqlStringForAttribute: with
// "T.<name>" and sqlStringForAttributePath: with "PATH(<names joined by .>)".
id sqlExpressionDouble();

// A new autoreleased single-file model: Party (key partyID) with the
// sub-entity Person (salary, yearly = salary * 12, deptID, toParty to its
// parent, toDept, the flattened toCompany = toDept.toCompany and deptTitle =
// toDept.title), Dept (deptID, title, companyID, toCompany, to-many
// employees) and Company (companyID, name).
OVModel* companyModel();

}  // namespace exprtest
