// What the connection's own sources share.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>

#include "keelson/os/KSConnection.h"
#include "keelson/os/KSDistantObject.h"

struct KSMethodSignature;

namespace ks::connection {

// What classInfoImported points to.
using ClassVersions = std::map<std::string, uint32_t>;

// What localProxies and remoteProxies point to: number to proxy.
using ProxyTable = std::unordered_map<uint32_t, KSDistantObject*>;

// The signature of methodDescriptionForSelector: or release, made when the
// class was initialized; nil for any other selector.
KSMethodSignature* fixedSignature(SEL selector);

// KSConnectionProtocol: rootObject, the one message object number 0 takes.
Protocol* rootProtocol();

size_t localProxyCount(KSConnection* connection);
// Every proxy of the connection gets invalidateProxy.
void invalidateProxies(KSConnection* connection);
// At deallocation: logs proxies still entered and frees the tables.
void freeProxyTables(KSConnection* connection);
bool hasReleasedProxies(KSConnection* connection);

// Wakes requests waiting for a number that a wire-count message may give
// their connection; called once each such message has been handled.
void wireCountHandled();

// Why a peer may not send selector with this signature, or null.
const char* refusedSelector(SEL selector, KSMethodSignature* signature);

// The flag bits, read and changed atomically: threads sharing a connection
// change different bits under different locks and read them under none.
inline uint16_t flagsOf(KSConnection* connection) { return __atomic_load_n(&connection->flags, __ATOMIC_ACQUIRE); }
inline void setFlags(KSConnection* connection, uint16_t bits, bool on) {
  if (on) {
    __atomic_fetch_or(&connection->flags, bits, __ATOMIC_ACQ_REL);
  } else {
    __atomic_fetch_and(&connection->flags, static_cast<uint16_t>(~bits), __ATOMIC_ACQ_REL);
  }
}

// Whether connection logging is on (the _enableLogging: counter is not 0).
bool logging();

// A connection serves while it has a root object or a local proxy; only
// then does it keep its receive port in its run loops.
bool serving(KSConnection* connection);

// Registers or unregisters the receive port in every run loop when the
// serving state differs from wasServing.
void servingChanged(KSConnection* connection, bool wasServing);

}  // namespace ks::connection
