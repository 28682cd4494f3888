// What the statement and attribute files of OVSQLExpression share, and
// the adaptors' expression classes with them: the paths of the alias table
// in the order they were added (by alias number), so that the FROM list and
// the join conditions are stable text, and the adding of one ORDER BY item.
#pragma once

#include <vector>

#include "runtime/obrt_types.h"

struct KSString;
struct OVSQLExpression;
struct OVSortOrdering;

namespace ov {

// The paths of the expression's alias table, "" (t0) first, then t1, t2 ...
std::vector<KSString*> sqlAliasPathsInOrder(OVSQLExpression* expression);

// Appends the ordering's column, written into format (one "%@"), to the
// expression's ORDER BY list; raises KSInternalInconsistencyException, naming
// cmd, when the ordering's key reaches no attribute.
void sqlAddOrdering(OVSQLExpression* expression, SEL cmd, OVSortOrdering* ordering, KSString* format);

}  // namespace ov
