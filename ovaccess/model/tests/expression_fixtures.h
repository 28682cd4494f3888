// What the tests of descriptions and expression arrays share: a readable
// form of a parsed result, the database layer's SQL expression for an
// entity, and a small model whose entities reach each other through simple
// and flattened relationships.
#pragma once

#include <string>

#include "keelson/objects/KSObject.h"

struct OVEntity;
struct OVModel;
struct OVSQLExpression;

namespace exprtest {

// @name for an attribute, &name for a relationship, "text" for a string,
// #text for a number, [a, b] for an expression array (.[a, b] when its
// infix is "."), nil for nil, else the description.
std::string shape(id value);

// A new autoreleased SQL expression of the base dialect for root, with table
// aliases on: a column of root reads "t0.<COLUMN>", one reached through a
// relationship path the alias of that path ("t1.<COLUMN>" for the first).
OVSQLExpression* sqlExpression(OVEntity* root);

// A new autoreleased single-file model: Party (key partyID) with the
// sub-entity Person (salary, yearly = salary * 12, deptID, toParty to its
// parent, toDept, the flattened toCompany = toDept.toCompany and deptTitle =
// toDept.title), Dept (deptID, title, companyID, toCompany, to-many
// employees) and Company (companyID, name).
OVModel* companyModel();

}  // namespace exprtest
