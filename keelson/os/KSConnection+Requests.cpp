// KSConnection's messages: sending a request and waiting for its reply,
// receiving every kind of message, handling a request and answering it.
// Requests come only from processes of the same user, but that user's
// every process may name the root object: what such a peer may not ask is
// refused here, before anything runs.
#include <unordered_map>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/os/KSConnectionWorkQueue.h"
#include "keelson/os/KSDistantObjectRequest.h"
#include "keelson/os/KSDistributedObjectsStatistics.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/os/KSProtocolChecker.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING(KSFailedAuthenticationException);

namespace {

using ks::sel;

constexpr uint32_t kRequest = 0x0E1FFEED;
constexpr uint32_t kReply = 0x0E2FFECE;
constexpr uint32_t kReleasedProxies = 0x0E2FFEE1;
constexpr uint32_t kWireCount = 0x0E2FFEE2;
constexpr double kNoLimit = 4294967295.0;

// A waiting request: its thread until the reply arrives, then the reply's
// coder; and the connection it was sent on, the only one its reply may
// come from.
struct Waiting {
  id value;  // retained
  KSConnection* connection;
  bool replied;
};

uint32_t theSequenceNumber = 0;
std::unordered_map<uint32_t, Waiting>* reply_table = new std::unordered_map<uint32_t, Waiting>;

// Threads that share a connection count into one record.
void count(uint32_t& counter) { __atomic_fetch_add(&counter, 1u, __ATOMIC_RELAXED); }

double now() { return KSDate::class_()->timeIntervalSinceReferenceDate(); }

uint32_t nextSequence() {
  ks::HeldLock held(_KSConnectionLock);
  return ++theSequenceNumber;
}

void finishEncoding(KSConnection* self, SEL, KSConcretePortCoder* coder) {
  KSMutableData* pending;
  {
    ks::HeldLock held(_KSConnectionLock);
    pending = self->releasedProxies;
    self->releasedProxies = nullptr;
  }
  coder->encodeBytes_length(pending ? pending->bytes() : nullptr, pending ? pending->length() : 0);
  KSRelease(pending);
  if (ks::connection::flagsOf(self) & KSConnection::kAuthGen) coder->authenticateWithDelegate(self->delegate_);
  if (ks::connection::flagsOf(self) & KSConnection::kEncrypt) coder->encryptWithDelegate(self->delegate_);
}

void enterWait(KSConnection* self, uint32_t sequence) {
  ks::HeldLock held(_KSConnectionReplyTableLock);
  if (reply_table->count(sequence)) {
    ks::raise(KSInternalInconsistencyException, "duplicate entry, seq # %u\n", sequence);
  }
  (*reply_table)[sequence] = Waiting{KSRetain(KSThread::class_()->currentThread()), self, false};
  if (ks::connection::logging()) ks::log("%@: Reserving sequence %d", self, int(sequence));
}

void forgetWait(KSConnection* self, uint32_t sequence) {
  id value = nil;
  {
    ks::HeldLock held(_KSConnectionReplyTableLock);
    auto it = reply_table->find(sequence);
    if (it == reply_table->end()) return;
    value = it->second.value;
    reply_table->erase(it);
  }
  if (ks::connection::logging()) ks::log("%@: Deleting sequence %d", self, int(sequence));
  KSRelease(value);
}

// The reply coder when it has arrived (retained, entry removed), else nil.
KSConcretePortCoder* takeReply(KSConnection* self, uint32_t sequence) {
  KSConcretePortCoder* coder;
  {
    ks::HeldLock held(_KSConnectionReplyTableLock);
    auto it = reply_table->find(sequence);
    if (it == reply_table->end() || !it->second.replied) return nullptr;
    coder = ks::as<KSConcretePortCoder>(it->second.value);
    reply_table->erase(it);
  }
  if (ks::connection::logging()) {
    ks::log("%@: Deleting sequence %d in extractSequence", self, int(sequence));
    ks::log("got reply sequence %u in %x\n", sequence, coder);
  }
  return coder;
}

id getReply(KSConnection* self, SEL, uint32_t sequence, KSRunLoop* runLoop, KSThread*) {
  KSDate* limit = self->replyLimit_ == kNoLimit ? KSDate::class_()->distantFuture()
                                                : KSDate::class_()->dateWithTimeIntervalSinceNow(self->replyLimit_);
  KSConcretePortCoder* reply = nullptr;
  if (ks::connection::logging()) ks::log("awaiting sequence %u on %d\n", sequence, self->receivePort_->machPort());
  for (;;) {
    ks::AutoreleasePool pool;
    if (!self->isValid()) ks::raise(KSInvalidReceivePortException, "connection is invalid");
    KSDate* loopLimit = runLoop->limitDateForMode(KSConnectionReplyMode);
    if (!loopLimit) ks::raise(KSInvalidReceivePortException, "nothing to listen to for reply message");
    if ((reply = takeReply(self, sequence))) break;
    runLoop->acceptInputForMode_beforeDate(KSConnectionReplyMode,
                                           limit == KSDate::class_()->distantFuture() ? loopLimit
                                                                                      : limit->earlierDate(loopLimit));
    if ((reply = takeReply(self, sequence))) break;
    if (limit->timeIntervalSinceNow() <= 0) {
      ks::raise(KSPortTimeoutException, "connection timeout: did not receive reply");
    }
  }
  count(self->statistics_->repliesReceived);
  return reply;
}

// Holds the receive port in the current run loop's reply mode while a
// connection that serves nothing waits.
struct ReplyRegistration {
  KSConnection* connection = nullptr;
  KSRunLoop* runLoop = nullptr;
  // Threads waiting on one connection register its port each in their own
  // run loop; the modes lock keeps their registrations apart.
  void add(KSConnection* c, KSRunLoop* loop) {
    ks::HeldLock held(_KSConnectionModesLock);
    if (ks::connection::serving(c)) return;
    c->receivePort()->addConnection_toRunLoop_forMode(c, loop, KSConnectionReplyMode);
    connection = c;
    runLoop = loop;
  }
  void remove() {
    if (!connection) return;
    ks::HeldLock held(_KSConnectionModesLock);
    connection->receivePort()->removeConnection_fromRunLoop_forMode(connection, runLoop, KSConnectionReplyMode);
    connection = nullptr;
  }
  ~ReplyRegistration() { remove(); }
};

void sendInvocation(KSConnection* self, SEL, KSInvocation* invocation, uint32_t target) {
  BOOL oneway = invocation->methodSignature()->isOneway();
  if (!self->isValid()) ks::raise(KSInvalidReceivePortException, "connection is invalid");
  auto* coder = KSConcretePortCoder::class_()->alloc()->initWithConnection_msgid(self, kRequest);
  if (!coder) ks::raise(KSDestinationInvalidException, "target not reachable");
  int32_t kind = static_cast<int32_t>(kRequest);
  uint32_t sequence = nextSequence();
  int32_t wireSequence = static_cast<int32_t>(sequence);
  id exception = nil;
  ReplyRegistration registration;
  bool entered = false;
  KSThread* thread = KSThread::class_()->currentThread();
  bool inConversation = false;
  bool log = ks::connection::logging();
  const char* name = sel_getName(invocation->selector());
  if (log) ks::log("entered sendInvocation [0x%x %@...]", invocation->target(), KSString::class_()->stringWithCString(name));
  KS_DURING
    coder->encodeValueOfObrtType_at("i", &kind);
    coder->encodeValueOfObrtType_at("i", &wireSequence);
    coder->encodeObject(invocation);
  KS_HANDLER
    coder->invalidate();
    coder->release();
    localException->raise();
  KS_ENDHANDLER
  if (!oneway) {
    if (thread->doConversation) {
      ks::workqueue::addConversation(thread, thread->doConversation);
      inConversation = true;
    } else if (ks::connection::flagsOf(self) & KSConnection::kQueueing) {
      id made = ks::send<id>(self, sel<"newConversation">());
      ks::workqueue::addConversation(thread, made);
      KSRelease(made);
      inConversation = true;
    }
  }
  if (log) {
    ks::log("in forwardInvocation - made packet [%x (name %x) %s...] conn:%x conv %x sequence %x", invocation->target(),
            target, name, self, thread->doConversation, sequence);
  }
  KS_DURING
    coder->encodeObject(thread->doConversation);
    finishEncoding(self, nullptr, coder);
    if (!oneway) {
      enterWait(self, sequence);
      entered = true;
    }
    coder->sendBeforeTime(now() + self->requestLimit_);
    coder->invalidate();
    coder->release();
    coder = nullptr;
    count(self->statistics_->requestsSent);
    if (!oneway) {
      KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
      registration.add(self, loop);
      KSConcretePortCoder* reply = ks::as<KSConcretePortCoder>(getReply(self, nullptr, sequence, loop, nullptr));
      entered = false;
      registration.remove();
      struct Done {
        KSConcretePortCoder* reply;
        ~Done() {
          reply->invalidate();
          reply->release();
        }
      } done{reply};
      exception = reply->decodeObject();
      if (!exception) invocation->decodeReturnValueWithCoder(reply);
      if (log) ks::log("in forwardInvocation selName=%s received answer", name);
      if (ks::connection::flagsOf(self) & KSConnection::kAuthCheck) {
        uint32_t length = 0;
        void* bytes = reply->decodeBytesWithReturnedLength(&length);
        if (!reply->verifyWithDelegate(self->delegate_)) {
          exception = KSException::class_()->exceptionWithName_reason_userInfo(
              KSFailedAuthenticationException, ks::str<"*** handleRequest: received message without authentication">(),
              nil);
        } else {
          ks::send<void>(self, sel<"handleReleasedProxies:length:">(), bytes, length);
        }
      } else {
        ks::send<void>(self, sel<"decodeReleasedProxies:">(), reply);
      }
      KSRetain(exception);
    }
  KS_HANDLER
    if (log) {
      ks::log("%@: raised in sendInvocation for sequence %d, exception is %@", self, int(sequence), localException);
    }
    registration.remove();
    if (entered) forgetWait(self, sequence);
    if (coder) {
      coder->invalidate();
      coder->release();
    }
    if (inConversation) ks::workqueue::removeConversation(thread);
    if (localException->name()->isEqualToString(KSInvalidSendPortException)) self->sendPort_->invalidate();
    localException->raise();
  KS_ENDHANDLER
  if (inConversation) ks::workqueue::removeConversation(thread);
  if (log) {
    ks::log("exiting sendInvocation - [%x (name %x) %s...] conn:%x exception: %@", invocation->target(), target, name, self,
            exception);
  }
  if (exception) {
    KSAutorelease(exception);
    ks::as<KSException>(exception)->raise();
  }
}

void takeReplyMessage(KSConnection* self, KSConcretePortCoder* coder) {
  uint32_t sequence = 0;
  coder->decodeValueOfObrtType_at("I", &sequence);
  if (ks::connection::logging()) {
    ks::log("KSConnection got REPLY sequence %u from %@ on %@\n", sequence, self->sendPort_, self->receivePort_);
  }
  KSRunLoop* wake = nullptr;
  {
    ks::HeldLock held(_KSConnectionReplyTableLock);
    auto it = reply_table->find(sequence);
    // Only the connection the request went out on may answer it.
    if (it != reply_table->end() && !it->second.replied && it->second.connection == self) {
      auto* waiter = ks::as<KSThread>(it->second.value);
      if (waiter != KSThread::class_()->currentThread()) wake = ks::as<KSRunLoop>(KSRetain(waiter->runLoop()));
      if (ks::connection::logging()) {
        if (wake) ks::log("%@: Waking up %@ with sequence %u in insertSequence", self, waiter, sequence);
        ks::log("seq %u in %x being stored in hash table\n", sequence, coder);
      }
      it->second.value = KSRetain(coder);
      it->second.replied = true;
      KSRelease(waiter);
      coder = nullptr;
    }
  }
  if (wake) {
    wake->_wakeup();
    KSRelease(wake);
  }
  if (coder) {
    ks::log("%@: tossing reply message sequence %u", self, sequence);
    coder->invalidate();
  }
}

void wireCountMessage(KSConnection* self, KSConcretePortCoder* coder) {
  uint32_t number = 0;
  KSPort* port = nullptr;
  coder->decodeValueOfObrtType_at("I", &number);
  coder->decodeValueOfObrtType_at("@", &port);
  struct Release {
    KSPort* port;
    ~Release() {
      KSRelease(port);
      ks::connection::wireCountHandled();
    }
  } done{port};
  // Honoured only for what this connection was given: a peer cannot hand
  // out another peer's objects.
  KSDistantObject* given = self->getLocal(number);
  if (!port || !given) return;
  KSConnection* third = KSConnection::class_()->connectionWithReceivePort_sendPort(self->receivePort_, port);
  if (!third) return;
  auto* local = KSDistantObject::class_()->proxyWithLocal_connection(given->local, third);
  if (local) local->retainWireCount();
}

void handlePortCoder(KSConnection* self, SEL, KSConcretePortCoder* coder) {
  struct Invalidate {
    KSConcretePortCoder* coder;
    bool keep = false;
    ~Invalidate() {
      if (!keep) coder->invalidate();
    }
  } done{coder};
  if (ks::connection::flagsOf(self) & KSConnection::kDecrypt) coder->decryptWithDelegate(self->delegate_);
  uint32_t kind = 0;
  coder->decodeValueOfObrtType_at("I", &kind);
  switch (kind) {
    case kReply:
      done.keep = true;
      takeReplyMessage(self, coder);
      break;
    case kRequest: {
      uint32_t sequence = 0;
      coder->decodeValueOfObrtType_at("I", &sequence);
      if (ks::connection::logging()) {
        ks::log("KSConnection got REQUEST sequence %u from %@ on %@\n", sequence, self->sendPort_, self->receivePort_);
      }
      ks::send<void>(self, sel<"handleRequest:sequence:">(), coder, sequence);
      break;
    }
    case kReleasedProxies:
      if (ks::connection::logging()) ks::log("KSConnection got ADMIN from %@ on %@\n", self->sendPort_, self->receivePort_);
      ks::send<void>(self, sel<"decodeReleasedProxies:">(), coder);
      break;
    case kWireCount:
      if (ks::connection::logging()) ks::log("KSConnection got ADMIN from %@ on %@\n", self->sendPort_, self->receivePort_);
      wireCountMessage(self, coder);
      break;
    default:
      if (ks::connection::logging()) ks::log("KSConnection: dropping unknown message type (%x)", kind);
      break;
  }
}

bool isExported(KSConnection* self, id target) {
  if (!target) return false;
  if (target == self->rootObject_) return true;
  if (ks::send<BOOL>(KSProtocolChecker::class_(), sel<"isAncestorOfObject:">(), target) &&
      ks::send<id>(target, sel<"target">()) == reinterpret_cast<id>(self)) {
    return true;
  }
  uint32_t number = ks::exports::numberOf(target);
  return number != 0 && self->getLocal(number) != nullptr;
}

// The refusal of a request a peer may not make, or null. A protocol
// checker whose protocol names the selector lets it through: the server
// chose to export it.
const char* refusal(id target, KSInvocation* invocation) {
  SEL selector = invocation->selector();
  if (ks::send<BOOL>(KSProtocolChecker::class_(), sel<"isAncestorOfObject:">(), target) &&
      protocol_descriptionForInstanceMethod(ks::send<Protocol*>(target, sel<"protocol">()), selector)) {
    return nullptr;
  }
  return ks::connection::refusedSelector(selector, invocation->methodSignature());
}

void rejected(KSConnection* self, KSConcretePortCoder* coder, KSInvocation* invocation, uint32_t sequence,
              KSString* name, KSString* reason) {
  BOOL oneway = invocation && invocation->methodSignature()->isOneway();
  // The rest of the message still gives back the references it carries.
  id conversation = coder->decodeObject();
  (void)conversation;
  ks::send<void>(self, sel<"decodeReleasedProxies:">(), coder);
  KSRelease(invocation);
  if (oneway) return;
  self->returnResult_exception_sequence_imports(
      nil, KSException::class_()->exceptionWithName_reason_userInfo(name, reason, nil), sequence,
      coder->importedObjects());
}

void handleRequest(KSConnection* self, SEL, KSConcretePortCoder* coder, uint32_t sequence) {
  count(self->statistics_->requestsReceived);
  KSInvocation* invocation = nullptr;
  KS_DURING
    invocation = ks::as<KSInvocation>(coder->decodeRetainedObject());
  KS_HANDLER
    // Unanswered, the sender would wait for ever: it gets the reason.
    self->returnResult_exception_sequence_imports(nil, localException, sequence, coder->importedObjects());
    return;
  KS_ENDHANDLER
  if (!invocation) {
    rejected(self, coder, nullptr, sequence, KSInvalidArgumentException, ks::str<"*** request without an invocation">());
    return;
  }
  id target = invocation->target();
  // A number that names nothing this connection exported arrives as a nil
  // target: it is answered as not exported, whatever its signature.
  if (target && !invocation->_signatureValid()) {
    rejected(self, coder, invocation, sequence, KSInvalidArgumentException,
             ks::str<"*** Object does not implement or has different method signature">());
    return;
  }
  if (!isExported(self, target)) {
    rejected(self, coder, invocation, sequence, KSObjectNotAvailableException, ks::str<"*** Object not exported">());
    return;
  }
  if (!invocation->selector()) {
    rejected(self, coder, invocation, sequence, KSInvalidArgumentException,
             ks::format("*** handleRequest: received message for %x with no selector", target));
    return;
  }
  if (const char* refused = refusal(target, invocation)) {
    rejected(self, coder, invocation, sequence, KSInvalidArgumentException, ks::format("%s", refused));
    return;
  }
  id conversation = coder->decodeObject();
  uint32_t length = 0;
  void* bytes = coder->decodeBytesWithReturnedLength(&length);
  if ((ks::connection::flagsOf(self) & KSConnection::kAuthCheck) && !coder->verifyWithDelegate(self->delegate_)) {
    self->returnResult_exception_sequence_imports(
        nil,
        KSException::class_()->exceptionWithName_reason_userInfo(
            KSFailedAuthenticationException, ks::str<"*** Received message without authentication">(), nil),
        sequence, coder->importedObjects());
    invocation->release();
    return;
  }
  ks::send<void>(self, sel<"handleReleasedProxies:length:">(), bytes, length);
  if (!ks::send<BOOL>(self, sel<"_shouldDispatch:invocation:sequence:coder:">(), &conversation, invocation, sequence,
                      coder)) {
    return;
  }
  KSThread* thread = KSThread::class_()->currentThread();
  struct Leave {
    KSThread* thread;
    id conversation;
    ~Leave() {
      if (conversation) ks::workqueue::removeConversation(thread);
    }
  } leave{thread, conversation};
  if (ks::connection::flagsOf(self) & KSConnection::kDoRequest) {
    // A delegate that takes the request over replies later through it.
    auto* request = KSConcreteDistantObjectRequest::class_()->alloc()->initWithInvocation_conversation_sequence_importedObjects_connection(
        invocation, conversation, sequence, coder->importedObjects(), self);
    BOOL taken = ks::send<BOOL>(self->delegate_, sel<"connection:handleRequest:">(), self, request);
    request->release();
    if (taken) {
      invocation->release();
      return;
    }
  }
  id exception = self->dispatchInvocation(invocation);
  struct Release {
    KSInvocation* invocation;
    ~Release() { invocation->release(); }
  } done{invocation};
  if (leave.conversation) {
    ks::workqueue::removeConversation(thread);
    leave.conversation = nil;
  }
  self->returnResult_exception_sequence_imports(invocation, exception, sequence, coder->importedObjects());
}

id dispatchInvocation(KSConnection*, SEL, KSInvocation* invocation) {
  SEL selector = invocation->selector();
  if (ks::connection::logging()) {
    ks::log("dispatchInvocation: [0x%x '%s']\n", invocation->target(), sel_getName(selector));
  }
  KS_DURING
    if (selector == sel<"release">()) {
      ks::raise(KSInternalInconsistencyException, "a release came over the wire");
    }
    invocation->invoke();
    if (selector == sel<"copy">() || selector == sel<"copyWithZone:">() || selector == sel<"mutableCopy">() ||
        selector == sel<"mutableCopyWithZone:">()) {
      // The sending side owns the copy it receives.
      id copied = nil;
      invocation->getReturnValue(&copied);
      KSAutorelease(copied);
    }
  KS_HANDLER
    if (ks::connection::logging()) {
      ks::log("Exception %@ while executing remote message for [0x%x %s ...]\n", localException,
              invocation->target(), sel_getName(selector));
    }
    KS_VALUERETURN(localException, id);
  KS_ENDHANDLER
  return nil;
}

void returnResult(KSConnection* self, SEL, KSInvocation* invocation, id exception, uint32_t sequence,
                  KSArray* imports) {
  if (invocation && invocation->methodSignature()->isOneway()) {
    if (ks::connection::logging()) {
      ks::log("  handleRequest oneway request: [0x%x '%s'] completed\n", invocation->target(),
              sel_getName(invocation->selector()));
    }
    return;
  }
  if (invocation && ks::connection::logging()) {
    ks::log("  handleRequest request: [0x%x '%s'] returning, exception %@", invocation->target(),
            sel_getName(invocation->selector()), exception);
  }
  auto* coder = KSConcretePortCoder::class_()->alloc()->initWithConnection_msgid(self, kReply);
  if (!coder) ks::raise(KSDestinationInvalidException, "target not reachable");
  KS_DURING
    uint32_t kind = kReply;
    coder->encodeValueOfObrtType_at("I", &kind);
    coder->encodeValueOfObrtType_at("I", &sequence);
    coder->encodeObject(exception);
    if (!exception && invocation) invocation->encodeReturnValueWithCoder(coder);
    if (invocation) invocation->invalidate();
    uint32_t n = imports ? imports->count() : 0;
    for (uint32_t i = 0; i < n; i++) ks::send<void>(imports->objectAtIndex(i), sel<"_anticipateRelease">());
    finishEncoding(self, nullptr, coder);
    coder->sendBeforeTime(now() + self->replyLimit_);
    coder->invalidate();
    coder->release();
    count(self->statistics_->repliesSent);
  KS_HANDLER
    coder->invalidate();
    coder->release();
    localException->raise();
  KS_ENDHANDLER
}

}  // namespace

KS_REGISTER_CATEGORY(KSConnection, Requests,
                     {
                         ks::method<sendInvocation>("sendInvocation:target:"),
                         ks::method<getReply>("getReplyWithSequence:withRunLoop:inThread:"),
                         ks::method<handlePortCoder>("handlePortCoder:"),
                         ks::method<handleRequest>("handleRequest:sequence:"),
                         ks::method<dispatchInvocation>("dispatchInvocation:"),
                         ks::method<returnResult>("returnResult:exception:sequence:imports:"),
                         ks::method<finishEncoding>("finishEncoding:"),
                     });
