// What the files of OracleChannel share: its context, the delegate test,
// ending the transaction the channel began, and the misuse raise.
#pragma once

#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace oracle::channel {

inline OracleContext* contextOf(OracleChannel* self) { return ks::as<OracleContext>(self->_context); }

inline bool delegateAnswers(OracleChannel* self, uint32_t bit) { return (self->_delegateRespondsTo & bit) != 0; }

// Rolls back the transaction the channel began, if it began one; nothing
// it raises hides the failure being reported.
void rollbackOwnTransaction(OracleChannel* self);

}  // namespace oracle::channel
