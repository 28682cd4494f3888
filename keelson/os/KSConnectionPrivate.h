// What the connection's own sources share.
#pragma once

#include <map>
#include <string>

#include "keelson/os/KSConnection.h"

namespace ks::connection {

// What classInfoImported points to.
using ClassVersions = std::map<std::string, uint32_t>;

// Whether connection logging is on (the _enableLogging: counter is not 0).
bool logging();

// A connection serves while it has a root object; only then does it keep
// its receive port in its run loops.
bool serving(KSConnection* connection);

// Registers or unregisters the receive port in every run loop when the
// serving state differs from wasServing.
void servingChanged(KSConnection* connection, bool wasServing);

}  // namespace ks::connection
