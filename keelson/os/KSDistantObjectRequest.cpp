// Request objects, and handling one that waited in a queue or was handed
// over from another thread.
#include "keelson/os/KSDistantObjectRequest.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSConnectionWorkQueue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSThread.h"

namespace {

using ks::sel;

id abstract(id self, SEL cmd) { KSRequestConcreteImplementation(self, cmd, KSDistantObjectRequest::class_()); }
void abstractReply(id self, SEL cmd, id) {
  KSRequestConcreteImplementation(self, cmd, KSDistantObjectRequest::class_());
}

id init(KSConcreteDistantObjectRequest* self, SEL, KSInvocation* invocation, id conversation, uint32_t sequence,
        KSArray* imports, KSConnection* connection) {
  self->invocation_ = KSRetain(invocation);
  self->conversation_ = KSRetain(conversation);
  self->sequence = sequence;
  self->importedObjects = KSRetain(imports);
  self->connection_ = KSRetain(connection);
  return self;
}

id invocation(KSConcreteDistantObjectRequest* self, SEL) { return self->invocation_; }
id connection(KSConcreteDistantObjectRequest* self, SEL) { return self->connection_; }
id conversation(KSConcreteDistantObjectRequest* self, SEL) { return self->conversation_; }

void replyWithException(KSConcreteDistantObjectRequest* self, SEL, id exception) {
  KSRelease(self->conversation_);
  self->conversation_ = nil;
  self->connection_->returnResult_exception_sequence_imports(self->invocation_, exception, self->sequence,
                                                             self->importedObjects);
}

void dealloc(KSConcreteDistantObjectRequest* self, SEL cmd) {
  KSRelease(self->invocation_);
  KSRelease(self->importedObjects);
  KSRelease(self->conversation_);
  KSRelease(self->connection_);
  ks::sendSuper<void>(&KSConcreteDistantObjectRequest::_obrt_class, self, cmd);
}

}  // namespace

void _KSHandleDORequest(KSConcreteDistantObjectRequest* request, id thread) {
  KSConnection* connection = request->connection_;
  auto* handler = ks::as<KSThread>(thread);
  bool entered = request->conversation_ != nil;
  if (entered) ks::workqueue::addConversation(handler, request->conversation_);
  if (ks::connection::flagsOf(connection) & KSConnection::kDoRequest) {
    BOOL taken = NO;
    KS_DURING
      taken = ks::send<BOOL>(connection->delegate_, sel<"connection:handleRequest:">(), connection, request);
    KS_HANDLER
      ks::log("Error occured in delegate connection:handleRequest:");
    KS_ENDHANDLER
    if (taken) {
      if (entered) ks::workqueue::removeConversation(handler);
      request->release();
      return;
    }
  }
  id exception = connection->dispatchInvocation(request->invocation_);
  if (entered) ks::workqueue::removeConversation(handler);
  KS_DURING
    request->replyWithException(exception);
  KS_HANDLER
  KS_ENDHANDLER
  request->release();
}

KS_CLASS_DEFINITION(KSDistantObjectRequest, KSObject);
KS_REGISTER_CLASS(KSDistantObjectRequest, {
                                              ks::method<abstract>("invocation"),
                                              ks::method<abstract>("connection"),
                                              ks::method<abstract>("conversation"),
                                              ks::method<abstractReply>("replyWithException:"),
                                          });

KS_CLASS_DEFINITION(KSConcreteDistantObjectRequest, KSDistantObjectRequest);
KS_REGISTER_CLASS(KSConcreteDistantObjectRequest,
                  {
                      ks::method<init>("initWithInvocation:conversation:sequence:importedObjects:connection:"),
                      ks::method<invocation>("invocation"),
                      ks::method<connection>("connection"),
                      ks::method<conversation>("conversation"),
                      ks::method<replyWithException>("replyWithException:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteDistantObjectRequest::invocation_>("invocation"),
                      ks::ivar<&KSConcreteDistantObjectRequest::importedObjects>("importedObjects"),
                      ks::ivar<&KSConcreteDistantObjectRequest::conversation_>("conversation"),
                      ks::ivar<&KSConcreteDistantObjectRequest::sequence>("sequence"),
                      ks::ivar<&KSConcreteDistantObjectRequest::connection_>("connection"),
                  });

