// What the files of ODBCChannel share: the typed view of the channel's
// context, the delegate test and forgetting the statement kept for reuse
// and the parameters bound on the handle;
// misuse is raised with ov::adaptor::fail. Nothing here holds state.
#pragma once

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace odbc::channel {

// A channel of this adaptor is only ever made by an ODBCContext.
inline ODBCContext* contextOf(ODBCChannel* self) { return ks::as<ODBCContext>(self->_context); }

// Forgets the statement kept for reuse: the handle ran or may run another
// one, or the last one failed.
inline void forgetReusableStatement(ODBCChannel* self) {
  KSRelease(self->_reusableText);
  self->_reusableText = nil;
  self->_flags.isPrepared = 0;
}

// Forgets that the handle holds the parameters of the last binding: the
// handle was handed out, dropped, or its statement failed, so the next
// binding resets the parameters and binds every one anew.
inline void forgetBoundParameters(ODBCChannel* self) { self->_flags.parametersBound = 0; }

// Whether the delegate answered the optional operation of bit when it was set.
inline bool delegateAnswers(ODBCChannel* self, uint32_t bit) { return (self->_delegateRespondsTo & bit) != 0; }

}  // namespace odbc::channel
