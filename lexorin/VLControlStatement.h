// The control statements of the Tindle tree: if/else, for, while, break,
// continue, return, braced blocks and expressions used as statements.
#pragma once

#include "lexorin/VLStatement.h"

struct VLAlternative : VLStatement {
  KS_CLASS_FACE(VLAlternative)

  VLExpression* condition;
  VLStatement* ifs;
  VLStatement* elses;  // nil without an else

  VLAlternative* initWithCondition_ifStatement_elseStatement(VLExpression* test, VLStatement* ifStatement,
                                                             VLStatement* elseStatement) {
    return ks::send<VLAlternative*>(this, ks::sel<"initWithCondition:ifStatement:elseStatement:">(), test,
                                    ifStatement, elseStatement);
  }
};

struct VLBreak : VLStatement {
  KS_CLASS_FACE(VLBreak)
};

struct VLContinue : VLStatement {
  KS_CLASS_FACE(VLContinue)
};

struct VLCompoundStatement : VLStatement {
  KS_CLASS_FACE(VLCompoundStatement)

  VLStatements* statements;

  VLCompoundStatement* initWithStatements(VLStatements* list) {
    return ks::send<VLCompoundStatement*>(this, ks::sel<"initWithStatements:">(), list);
  }
};

struct VLExpressionStatement : VLStatement {
  KS_CLASS_FACE(VLExpressionStatement)

  VLExpression* expression_;  // the field expression; its getter takes the name

  VLExpressionStatement* initWithExpression(VLExpression* value) {
    return ks::send<VLExpressionStatement*>(this, ks::sel<"initWithExpression:">(), value);
  }
  VLExpression* expression() { return ks::send<VLExpression*>(this, ks::sel<"expression">()); }
};

// for (initial; condition; final) statement
struct VLForLoop : VLStatement {
  KS_CLASS_FACE(VLForLoop)

  VLExpression* as1;  // initial
  VLExpression* as2;  // final
  VLExpression* condition;
  VLStatement* fors;

  VLForLoop* initWithInitialAssignment_condition_finalAssignment_statement(VLExpression* initial, VLExpression* test,
                                                                           VLExpression* final_, VLStatement* body) {
    return ks::send<VLForLoop*>(this, ks::sel<"initWithInitialAssignment:condition:finalAssignment:statement:">(),
                                initial, test, final_, body);
  }
};

struct VLReturn : VLStatement {
  KS_CLASS_FACE(VLReturn)

  VLExpression* expression;  // nil for a bare return

  VLReturn* initWithExpression(VLExpression* value) {
    return ks::send<VLReturn*>(this, ks::sel<"initWithExpression:">(), value);
  }
};

struct VLWhileLoop : VLStatement {
  KS_CLASS_FACE(VLWhileLoop)

  VLExpression* condition;
  VLStatement* whiles;

  VLWhileLoop* initWithCondition_whileStatement(VLExpression* test, VLStatement* body) {
    return ks::send<VLWhileLoop*>(this, ks::sel<"initWithCondition:whileStatement:">(), test, body);
  }
};
