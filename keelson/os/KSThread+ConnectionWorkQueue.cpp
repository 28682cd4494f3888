// KSThread's distributed-objects state: the conversation a thread is in
// and how deeply, the requests queued for it, and the one request of its
// conversation another thread handed over. The process-wide table maps
// each conversation to the thread that handles it.
#include <unordered_map>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSConnectionWorkQueue.h"
#include "keelson/os/KSHeldLock.h"

namespace {

// Conversation (by identity, not retained) to its thread (retained).
std::unordered_map<id, KSThread*>& conversationTable() {
  static auto* table = new std::unordered_map<id, KSThread*>;
  return *table;
}

id mapConversationToThread(Class, SEL, id conversation) {
  KSThread* thread = nullptr;
  {
    ks::HeldLock held(_KSConnectionConversationTableLock);
    auto it = conversationTable().find(conversation);
    if (it != conversationTable().end()) thread = it->second;
  }
  KSThread* current = KSThread::class_()->currentThread();
  if (thread == current) {
    ks::log("Warning: Mapped conversation (%x) to current thread (%@), this should never happen", conversation,
            current);
  }
  return thread;
}

id workQueue(KSThread* self, SEL) {
  ks::HeldLock held(_KSConnectionWorkQueueLock);
  if (!self->doQueue) self->doQueue = KSMutableArray::class_()->alloc()->init();
  return self->doQueue;
}

id lastConversation(KSThread* self, SEL) { return self->doConversation; }

void addConversation(KSThread* self, SEL, id conversation) {
  if (!self->doConversation) {
    if (self->doConversationCount != 0) {
      ks::log("Warning: Adding new conversation to %@, but count is not 0", self);
      self->doConversationCount = 0;
    }
    self->doConversation = KSRetain(conversation);
    ks::HeldLock held(_KSConnectionConversationTableLock);
    KSThread*& handler = conversationTable()[conversation];
    KSThread* old = handler;
    handler = KSRetain(self);
    KSRelease(old);
    if (ks::connection::logging()) ks::log("Adding conversation (%x) to conversation table", conversation);
  }
  self->doConversationCount++;
  if (ks::connection::logging()) {
    ks::log("Added conversation (%x), count is %d", self->doConversation, int(self->doConversationCount));
  }
}

void removeConversation(KSThread* self, SEL) {
  if (!self->doConversation || self->doConversationCount == 0) {
    ks::log("Warning: attempting to remove bad conversation from %@, conversation %x, conversationCount %u", self,
            self->doConversation, self->doConversationCount);
    self->doConversationCount = 1;
  }
  self->doConversationCount--;
  if (ks::connection::logging()) {
    ks::log("%@: Removing conversation (%x), count is %u", self, self->doConversation, self->doConversationCount);
  }
  if (self->doConversationCount != 0 || !self->doConversation) return;
  id conversation = self->doConversation;
  self->doConversation = nil;
  KSThread* handler = nullptr;
  {
    ks::HeldLock held(_KSConnectionConversationTableLock);
    auto it = conversationTable().find(conversation);
    if (it != conversationTable().end()) {
      handler = it->second;
      conversationTable().erase(it);
    }
  }
  if (ks::connection::logging()) ks::log("%@: Removing conversation (%x) from conversation_table", self, conversation);
  KSRelease(handler);
  KSRelease(conversation);
}

id conversationRequest(KSThread* self, SEL) {
  ks::HeldLock held(_KSConnectionWorkQueueLock);
  return self->doConversationRequest;
}

void setConversationRequest(KSThread* self, SEL, id request) {
  ks::HeldLock held(_KSConnectionWorkQueueLock);
  if (self->doConversationRequest) {
    ks::log("Warning: Overwriting queued conversation request %@", self->doConversationRequest);
    KSRelease(self->doConversationRequest);
  }
  self->doConversationRequest = KSRetain(request);
}

void clearConversationRequest(KSThread* self, SEL) {
  ks::HeldLock held(_KSConnectionWorkQueueLock);
  KSRelease(self->doConversationRequest);
  self->doConversationRequest = nil;
}

}  // namespace

KS_REGISTER_CATEGORY(KSThread, KSConnectionWorkQueue,
                     {
                         ks::method<workQueue>("workQueue"),
                         ks::method<lastConversation>("lastConversation"),
                         ks::method<addConversation>("addConversation:"),
                         ks::method<removeConversation>("removeConversation"),
                         ks::method<conversationRequest>("conversationRequest"),
                         ks::method<setConversationRequest>("setConversationRequest:"),
                         ks::method<clearConversationRequest>("clearConversationRequest"),
                     },
                     {ks::method<mapConversationToThread>("mapConversationToThread:")});
