// KSDistantObjectRequest: a received request that is handled later, by a
// delegate that took it over or by the thread it was queued for; its
// reply goes out through replyWithException:.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSConnection;
struct KSInvocation;

struct KSDistantObjectRequest : KSObject {
  KS_CLASS_FACE(KSDistantObjectRequest)

  KSInvocation* invocation() { return ks::send<KSInvocation*>(this, ks::sel<"invocation">()); }
  KSConnection* connection() { return ks::send<KSConnection*>(this, ks::sel<"connection">()); }
  id conversation() { return ks::send<id>(this, ks::sel<"conversation">()); }
  // Sends the reply: the invocation's results, or the exception when not nil.
  void replyWithException(id exception) { ks::send<void>(this, ks::sel<"replyWithException:">(), exception); }
};

struct KSConcreteDistantObjectRequest : KSDistantObjectRequest {
  KS_CLASS_FACE(KSConcreteDistantObjectRequest)

  KSInvocation* invocation_;  // retained
  KSArray* importedObjects;   // retained
  id conversation_;           // retained
  uint32_t sequence;
  KSConnection* connection_;  // retained

  KSConcreteDistantObjectRequest* initWithInvocation_conversation_sequence_importedObjects_connection(
      KSInvocation* invocation, id conversation, uint32_t sequence, KSArray* imports, KSConnection* connection) {
    return ks::send<KSConcreteDistantObjectRequest*>(
        this, ks::sel<"initWithInvocation:conversation:sequence:importedObjects:connection:">(), invocation,
        conversation, sequence, imports, connection);
  }
};

// Handles a queued request in the current thread and releases it.
void _KSHandleDORequest(KSConcreteDistantObjectRequest* request, id thread);
