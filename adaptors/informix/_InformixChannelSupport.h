// What the files of InformixChannel share: the typed view of its context,
// the delegate test, and the end of the channel's own transaction, which
// an ANSI database (always in a transaction) must also hear of, or the
// statement's writes would be lost at disconnect.
#pragma once

#include "adaptors/informix/InformixChannel.h"
#include "adaptors/informix/InformixContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace informix::channel {

// A channel of this adaptor is only ever made by an InformixContext.
inline InformixContext* contextOf(InformixChannel* self) { return ks::as<InformixContext>(self->_context); }

inline bool delegateAnswers(InformixChannel* self, uint32_t bit) { return (self->_delegateRespondsTo & bit) != 0; }

// Ends the transaction the channel began itself (nothing when it began
// none): committed, or rolled back after a failure. On an ANSI database
// the server's transaction ends too; elsewhere no BEGIN was sent.
void endOwnTransaction(InformixChannel* self, bool commit);

}  // namespace informix::channel
