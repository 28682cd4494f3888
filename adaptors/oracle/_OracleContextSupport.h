// What the files of OracleContext share: the delegate's questions and news,
// and the misuse raise with the context's "%@ -- %@ 0x%x:" prefix. A
// question the delegate did not answer when it was set counts as YES.
#pragma once

#include "adaptors/oracle/OracleContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace oracle::context {

inline BOOL delegateAllows(OracleContext* self, uint32_t bit, SEL question) {
  return !(self->_delegateRespondsTo & bit) || ks::send<BOOL>(self->_delegate, question, self);
}

inline void tellDelegate(OracleContext* self, uint32_t bit, SEL news) {
  if (self->_delegateRespondsTo & bit) ks::send<void>(self->_delegate, news, self);
}

[[noreturn]] inline void misuse(OracleContext* self, SEL cmd, const char* format) {
  ov::adaptor::fail(KSInternalInconsistencyException, ks::toId(self), cmd, format);
}

}  // namespace oracle::context
