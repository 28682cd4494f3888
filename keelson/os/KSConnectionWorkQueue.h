// The category KSConnectionWorkQueue of KSThread, as the connection's
// sources send it: a thread's conversation and the requests waiting for it.
#pragma once

#include "keelson/os/KSConnectionPrivate.h"
#include "keelson/os/KSThread.h"

struct KSMutableArray;

namespace ks::workqueue {

// The thread that handles conversation, or nil.
inline KSThread* threadFor(id conversation) {
  return ks::send<KSThread*>(KSThread::class_(), ks::sel<"mapConversationToThread:">(), conversation);
}
// Requests waiting for the thread: entered at index 0, taken from the end.
inline KSMutableArray* workQueue(KSThread* thread) {
  return ks::send<KSMutableArray*>(thread, ks::sel<"workQueue">());
}
// Enters conversation (or the thread's own one again) and counts one level.
inline void addConversation(KSThread* thread, id conversation) {
  ks::send<void>(thread, ks::sel<"addConversation:">(), conversation);
}
// Leaves one level; the conversation ends at the last.
inline void removeConversation(KSThread* thread) { ks::send<void>(thread, ks::sel<"removeConversation">()); }
inline id conversationRequest(KSThread* thread) { return ks::send<id>(thread, ks::sel<"conversationRequest">()); }
inline void setConversationRequest(KSThread* thread, id request) {
  ks::send<void>(thread, ks::sel<"setConversationRequest:">(), request);
}
inline void clearConversationRequest(KSThread* thread) {
  ks::send<void>(thread, ks::sel<"clearConversationRequest">());
}

}  // namespace ks::workqueue
