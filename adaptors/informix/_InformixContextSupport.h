// What the files of InformixContext share: the delegate's questions and
// news (a question the delegate did not answer counts as YES) and the
// misuse raise.
#pragma once

#include "adaptors/informix/InformixContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace informix::context {

inline BOOL delegateAllows(InformixContext* self, uint32_t bit, SEL question) {
  return !(self->_delegateRespondsTo & bit) || ks::send<BOOL>(self->_delegate, question, self);
}

inline void tellDelegate(InformixContext* self, uint32_t bit, SEL news) {
  if (self->_delegateRespondsTo & bit) ks::send<void>(self->_delegate, news, self);
}

[[noreturn]] inline void misuse(InformixContext* self, SEL cmd, const char* format) {
  ov::adaptor::fail(KSInternalInconsistencyException, ks::toId(self), cmd, format);
}

}  // namespace informix::context
