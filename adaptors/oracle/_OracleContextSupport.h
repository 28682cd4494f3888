// What the files of OracleContext share: the delegate's questions and news
// (the access layer's) and the misuse raise with the context's
// "%@ -- %@ 0x%x:" prefix.
#pragma once

#include "adaptors/oracle/OracleContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace oracle::context {

using ov::adaptor::delegateAllows;
using ov::adaptor::tellDelegate;

[[noreturn]] inline void misuse(OracleContext* self, SEL cmd, const char* format) {
  ov::adaptor::fail(KSInternalInconsistencyException, ks::toId(self), cmd, format);
}

}  // namespace oracle::context
