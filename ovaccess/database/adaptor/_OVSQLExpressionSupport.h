// What the statement and attribute files of OVSQLExpression share: the
// paths of the alias table in the order they were added (by alias number),
// so that the FROM list and the join conditions are stable text.
#pragma once

#include <vector>

struct KSString;
struct OVSQLExpression;

namespace ov {

// The paths of the expression's alias table, "" (t0) first, then t1, t2 ...
std::vector<KSString*> sqlAliasPathsInOrder(OVSQLExpression* expression);

}  // namespace ov
