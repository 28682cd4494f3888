// What the files of ODBCContext share: the delegate's questions and news,
// and the ODBC handles of the context's adaptor. A question the delegate
// did not answer when it was set counts as YES.
#pragma once

#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace odbc::context {

// YES unless the delegate implements question (the bit) and answers NO.
inline BOOL delegateAllows(ODBCContext* self, uint32_t bit, SEL question) {
  return !(self->_delegateRespondsTo & bit) || ks::send<BOOL>(self->_delegate, question, self);
}

// Sends news to the delegate when it implements it (the bit).
inline void tellDelegate(ODBCContext* self, uint32_t bit, SEL news) {
  if (self->_delegateRespondsTo & bit) ks::send<void>(self->_delegate, news, self);
}

// The adaptor's environment handle.
SQLHENV environment(ODBCContext* self);

}  // namespace odbc::context
