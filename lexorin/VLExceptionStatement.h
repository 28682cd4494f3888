// The exception statements of the Tindle tree: a guarded block with its
// handler (KS_DURING ... KS_HANDLER ... KS_ENDHANDLER) and the two returns
// out of a guarded block.
#pragma once

#include "lexorin/VLStatement.h"

// Prints its own source text; inside a statement list it prints the
// default statement text.
struct VLExceptionHandler : VLStatement {
  KS_CLASS_FACE(VLExceptionHandler)

  VLStatement* _duringStatement;
  VLStatement* _handlerStatement;

  VLExceptionHandler* initWithDuring_handler(VLStatement* during, VLStatement* handler) {
    return ks::send<VLExceptionHandler*>(this, ks::sel<"initWithDuring:handler:">(), during, handler);
  }
};

struct VLExceptionVoidReturn : VLStatement {
  KS_CLASS_FACE(VLExceptionVoidReturn)
};

struct VLExceptionValueReturn : VLStatement {
  KS_CLASS_FACE(VLExceptionValueReturn)

  VLExpression* _expression;  // nil allowed

  VLExceptionValueReturn* initWithExpression(VLExpression* value) {
    return ks::send<VLExceptionValueReturn*>(this, ks::sel<"initWithExpression:">(), value);
  }
};
