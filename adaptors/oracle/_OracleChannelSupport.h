// What the files of OracleChannel share: its context, the delegate test,
// ending the transaction the channel began, and how a statement names an
// object the caller gave by name (OracleIdentifiers.cpp).
#pragma once

#include <cstdint>

#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace oracle::channel {

inline OracleContext* contextOf(OracleChannel* self) { return ks::as<OracleContext>(self->_context); }

inline bool delegateAnswers(OracleChannel* self, uint32_t bit) { return (self->_delegateRespondsTo & bit) != 0; }

// Rolls back the transaction the channel began, if it began one; nothing
// it raises hides the failure being reported.
void rollbackOwnTransaction(OracleChannel* self);

// Whether the server takes name unquoted: a letter, then letters, digits,
// "_", "$" and "#".
bool isPlainIdentifier(KSString* name);

// The name as a statement writes an object of at most mostParts parts
// separated by ".": as it is when every part is a plain identifier, else
// every part between double quotes with its quotes doubled, so that it
// names one object whatever it holds.
KSString* sqlObjectName(KSString* name, uint32_t mostParts);

}  // namespace oracle::channel
