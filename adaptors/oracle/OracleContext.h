// OracleContext, the adaptor context of the Oracle adaptor: one logon,
// made when its first channel opens and ended when its last one closes,
// whose transactions are the logon's commit and rollback. The logon area
// lives as long as the context; the host area is zero until the first
// logon. _connected is YES exactly while the logon stands.
//
//   OracleContext* context = ks::as<OracleContext>(adaptor->createAdaptorContext());
//   context->oracleChannelWillOpen(channel);   // logs on (once for all channels)
//   context->beginTransaction();               // nothing reaches the server yet
//   context->commitTransaction();              // ocom on the logon
#pragma once

#include <cstdint>

#include "adaptors/oracle/OracleCallAreas.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"

struct OracleAdaptor;

struct OracleContext : OVAdaptorContext {
  KS_CLASS_FACE(OracleContext)

  OracleLogonArea* _lda;          // 64 bytes from the context's zone, for the context's life
  OracleHostArea _hda;            // the host area, zero before the first logon
  uint16_t _fetchesInProgress;    // channels of this context that are fetching
  uint16_t _openCursors;          // channels of this context that are open
  BOOL _connected;

  OracleContext* initWithOracleAdaptor(OracleAdaptor* adaptor) {
    return ks::send<OracleContext*>(this, ks::sel<"initWithOracleAdaptor:">(), adaptor);
  }
  BOOL isConnected() { return ks::send<BOOL>(this, ks::sel<"isConnected">()); }
  // Logs on when not connected, unless the delegate's
  // adaptorContextShouldConnect: answers NO; a logon answered with -12537
  // is tried once more. Raises OVGeneralAdaptorException with the server's
  // message when the logon fails.
  void connect() { ks::send<void>(this, ks::sel<"connect">()); }
  // Logs off when connected; refused inside a transaction.
  void disconnect() { ks::send<void>(this, ks::sel<"disconnect">()); }
  // The areas while connected, else null.
  OracleLogonArea* logonDataArea() { return ks::send<OracleLogonArea*>(this, ks::sel<"logonDataArea">()); }
  OracleHostArea* hostDataArea() { return ks::send<OracleHostArea*>(this, ks::sel<"hostDataArea">()); }
  uint16_t fetchesInProgress() { return ks::send<uint16_t>(this, ks::sel<"fetchesInProgress">()); }

  // What the channels report. The first to open logs on (an exception from
  // the logon passes on and nothing is counted); the last to close logs off.
  BOOL oracleChannelWillBeginFetching(id channel) {
    return ks::send<BOOL>(this, ks::sel<"oracleChannelWillBeginFetching:">(), channel);
  }
  void oracleChannelDidEndFetching(id channel) {
    ks::send<void>(this, ks::sel<"oracleChannelDidEndFetching:">(), channel);
  }
  void oracleChannelWillOpen(id channel) { ks::send<void>(this, ks::sel<"oracleChannelWillOpen:">(), channel); }
  void oracleChannelDidClose(id channel) { ks::send<void>(this, ks::sel<"oracleChannelDidClose:">(), channel); }
};

