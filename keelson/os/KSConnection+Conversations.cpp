// KSConnection's conversations: which thread handles a received request,
// queueing it for a thread that is busy with another conversation, and the
// queued work each thread runs whenever its run loop computes a limit date.
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSConnectionWorkQueue.h"
#include "keelson/os/KSDistantObjectRequest.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/os/KSRunLoop.h"

namespace {

using ks::sel;

id newConversation(KSConnection* self, SEL) {
  id delegate = self->delegate_;
  if (delegate && ks::send<BOOL>(delegate, sel<"respondsToSelector:">(), sel<"createConversationForConnection:">())) {
    return KSRetain(ks::send<id>(delegate, sel<"createConversationForConnection:">(), self));
  }
  return KSObject::class_()->alloc()->init();
}

id currentConversation(Class, SEL) { return KSThread::class_()->currentThread()->doConversation; }

// The request object holds the invocation from here on.
void queueRequest(KSConnection* self, SEL, KSThread* thread, KSInvocation* invocation, id conversation,
                  uint32_t sequence, KSConcretePortCoder* coder) {
  auto* request = KSConcreteDistantObjectRequest::class_()->alloc()->initWithInvocation_conversation_sequence_importedObjects_connection(
      invocation, conversation, sequence, coder->importedObjects(), self);
  KSThread* current = KSThread::class_()->currentThread();
  if (thread == current) {
    KSMutableArray* queue = ks::workqueue::workQueue(thread);
    ks::HeldLock held(_KSConnectionWorkQueueLock);
    queue->insertObject_atIndex(request, 0);
  } else {
    ks::workqueue::setConversationRequest(thread, request);
    if (auto* loop = ks::as<KSRunLoop>(thread->runLoop())) loop->_wakeup();
  }
  request->release();
  invocation->release();
}

// YES: the current thread handles the request now, in *conversation when
// that is set afterwards (entered once more). NO: it was queued.
BOOL shouldDispatch(KSConnection* self, SEL, id* conversation, KSInvocation* invocation, uint32_t sequence,
                    KSConcretePortCoder* coder) {
  KSThread* current = KSThread::class_()->currentThread();
  id c = *conversation;
  id t = current->doConversation;
  bool queueing = (ks::connection::flagsOf(self) & KSConnection::kQueueing) != 0;
  bool log = ks::connection::logging();
  if (!c) {
    if (!t && !queueing) return YES;
    if (!t) {
      id made = newConversation(self, nullptr);
      if (log) ks::log("Starting new conversation %x for request without conversation", made);
      ks::workqueue::addConversation(current, made);
      KSRelease(made);
      *conversation = made;
      return YES;
    }
    if (queueing) {
      id made = newConversation(self, nullptr);
      if (log) ks::log("Creating new conversation %x but queueing in deference to %x", made, t);
      queueRequest(self, nullptr, current, invocation, made, sequence, coder);
      KSRelease(made);
    } else {
      if (log) ks::log("Queueing without conversation in deference to %x", t);
      queueRequest(self, nullptr, current, invocation, nil, sequence, coder);
    }
    return NO;
  }
  if (c == t) {
    if (log) ks::log("Continuing conversation %x", c);
    ks::workqueue::addConversation(current, c);
    return YES;
  }
  KSThread* handler = ks::workqueue::threadFor(c);
  if (handler && handler != current) {
    if (log) ks::log("Queueing conversation %x for %@", c, handler);
    queueRequest(self, nullptr, handler, invocation, c, sequence, coder);
    return NO;
  }
  if (t) {
    if (log) ks::log("Queueing conversation %x in deference to %x", c, t);
    queueRequest(self, nullptr, current, invocation, c, sequence, coder);
    return NO;
  }
  if (log) ks::log("Handling request conversation %x", c);
  ks::workqueue::addConversation(current, c);
  return YES;
}

KSConcreteDistantObjectRequest* takeLast(KSThread* thread) {
  KSMutableArray* queue = ks::workqueue::workQueue(thread);
  ks::HeldLock held(_KSConnectionWorkQueueLock);
  if (queue->count() == 0) return nullptr;
  auto* request = ks::as<KSConcreteDistantObjectRequest>(KSRetain(queue->lastObject()));
  queue->removeLastObject();
  return request;
}

void doQueuedWork(Class, SEL) {
  KSThread* current = KSThread::class_()->currentThread();
  if (current->doConversation) {
    // Inside a conversation only its own handed-over request may run.
    id request = KSRetain(ks::workqueue::conversationRequest(current));
    if (!request) return;
    ks::workqueue::clearConversationRequest(current);
    _KSHandleDORequest(ks::as<KSConcreteDistantObjectRequest>(request), current);
    return;
  }
  if (id handedOver = KSRetain(ks::workqueue::conversationRequest(current))) {
    ks::workqueue::clearConversationRequest(current);
    _KSHandleDORequest(ks::as<KSConcreteDistantObjectRequest>(handedOver), current);
  }
  while (KSConcreteDistantObjectRequest* request = takeLast(current)) {
    if (ks::connection::logging()) ks::log("dispatching a queued conversation %x", request->conversation_);
    _KSHandleDORequest(request, current);
  }
}

}  // namespace

KS_REGISTER_CATEGORY(KSConnection, Conversations,
                     {
                         ks::method<newConversation>("newConversation"),
                         ks::method<shouldDispatch>("_shouldDispatch:invocation:sequence:coder:"),
                         ks::method<queueRequest>("_queueRequestForThread:invocation:conversation:sequence:coder:"),
                     },
                     {
                         ks::method<doQueuedWork>("doQueuedWork"),
                         ks::method<currentConversation>("currentConversation"),
                     });
