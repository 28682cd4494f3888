// TestSQLExpression, the expression class of the test adaptor: the base
// dialect with every value bound as "?" (a bind-variable dictionary named
// after the column) while bind variables are on, and case-insensitive like
// written with upper() on both sides. It keeps no state of its own.
#pragma once

#include "ovaccess/database/adaptor/OVSQLExpression.h"

struct TestSQLExpression : OVSQLExpression {
  KS_CLASS_FACE(TestSQLExpression)
};
