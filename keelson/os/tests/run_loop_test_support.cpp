// The recording objects of run_loop_test_support.h.
#include "keelson/os/tests/run_loop_test_support.h"

#include <cstring>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortMessage.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace rltest {

std::vector<std::string>& events() {
  static std::vector<std::string> all;
  return all;
}

int sendRaw(port_t port, uint32_t size, int32_t id, uint32_t timeoutMs) {
  std::vector<uint8_t> bytes(size < sizeof(msg_header_t) ? sizeof(msg_header_t) : size);
  for (size_t i = sizeof(msg_header_t); i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i - sizeof(msg_header_t));
  msg_header_t header{};
  header.msg_simple = 1;
  header.msg_size = static_cast<uint32_t>(bytes.size());
  header.msg_remote_port = port;
  header.msg_id = id;
  memcpy(bytes.data(), &header, sizeof header);
  return msg_send(reinterpret_cast<msg_header_t*>(bytes.data()), SEND_TIMEOUT, timeoutMs);
}

KSDate* in(double seconds) { return KSDate::class_()->dateWithTimeIntervalSinceNow(seconds); }

int queued(port_t port) {
  port_set_name_t set = 0;
  int count = -1, backlog = 0, owner = 0, receiver = 0;
  port_status(0, port, &set, &count, &backlog, &owner, &receiver);
  return count;
}

}  // namespace rltest

namespace {

using rltest::events;

std::string nameOf(RLRecorder* self) { return self->name ? self->name : "?"; }

void tick(RLProbe* self, SEL, id) { events().push_back("tick:" + nameOf(self)); }

void perform(RLProbe* self, SEL, id argument) {
  KSString* text = ks::as<KSString>(argument);
  events().push_back("perform:" + nameOf(self) + (text ? std::string(":") + text->cString() : ""));
}

void raiser(RLProbe* self, SEL, id) {
  events().push_back("raise:" + nameOf(self));
  ks::raise(KSGenericException, "raised by %s", self->name);
}

// Invalidates the timer that fired it, which lets the timer's hold on the
// probe go, then goes on using the probe.
void cancelOwnTimer(RLProbe* self, SEL, KSTimer* timer) {
  timer->invalidate();
  events().push_back("cancelled:" + nameOf(self));
}

void portDidBecomeInvalid(RLProbe* self, SEL, KSNotification* notification) {
  KSPort* port = ks::as<KSPort>(notification->object());
  events().push_back("invalid:" + nameOf(self) + ":" + std::to_string(port->machPort()));
  if (self->keepObserved) self->kept = KSRetain(port);
}

// Records "posted:<name>:<userInfo's n>"; the name "R" raises afterwards.
void observed(RLProbe*, SEL, KSNotification* notification) {
  KSString* n = ks::as<KSString>(notification->userInfo()->objectForKey(ks::str<"n">()));
  std::string name = notification->name()->cString();
  events().push_back("posted:" + name + ":" + (n ? n->cString() : "-"));
  if (name == "R") ks::raise(KSGenericException, "observer of R raised");
}

void probeDealloc(RLProbe* self, SEL _cmd) {
  events().push_back("dealloc:" + nameOf(self));
  if (self->cancelOnDealloc)
    KSRunLoop::class_()->currentRunLoop()->cancelPerformSelector_target_argument(ks::sel<"perform:">(), self, nil);
  ks::sendSuper<void>(&RLProbe::_obrt_class, self, _cmd);
}

void handleMachMessage(RLProbe* self, SEL, msg_header_t* message) {
  const auto* body = reinterpret_cast<const uint8_t*>(message) + sizeof(msg_header_t);
  uint32_t bodyLength = message->msg_size - static_cast<uint32_t>(sizeof(msg_header_t));
  bool intact = true;
  for (uint32_t i = 0; i < bodyLength; i++) intact = intact && body[i] == static_cast<uint8_t>(i);
  events().push_back("mach:" + nameOf(self) + ":" + std::to_string(message->msg_id) + ":" +
                     std::to_string(message->msg_size) + (intact ? "" : ":damaged"));
  if (self->nestedMode) {
    KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
    std::string outer = loop->currentMode()->cString();
    loop->runMode_beforeDate(self->nestedMode, rltest::in(-1));
    events().push_back("nested:" + outer + ":" + loop->currentMode()->cString());
  }
  if (self->raiseInHandler) ks::raise(KSGenericException, "handler of %s raised", self->name);
}

void handlePortMessage(KSObject*, SEL, KSPortMessage* message) {
  std::string text = "portmsg:" + std::to_string(message->msgid());
  KSArray* components = message->components();
  text += ":" + std::to_string(components->count());
  for (uint32_t i = 0; i < components->count(); i++) {
    id c = components->objectAtIndex(i);
    if (ks::rootFace(c)->isKindOfClass(KSData::class_()))
      text += ":data" + std::to_string(ks::as<KSData>(c)->length());
    else
      text += ":port";
  }
  events().push_back(text);
}

BOOL monitor(RLRecorder* self, SEL, KSRunLoop*, KSString*, int activity, BOOL* quit) {
  events().push_back("monitor:" + std::to_string(activity));
  *quit = self->monitorQuits;
  return activity == 3 ? self->monitorAnswer : NO;
}
BOOL mightPostIdle(RLRecorder* self, SEL) { return self->mightPostIdle; }
void discontinued(RLRecorder*, SEL) { events().push_back("discontinued"); }

id limitDate(RLRecorder* self, SEL, KSString*) { return self->limitDate; }

}  // namespace

KS_CLASS_DEFINITION(RLRecorder, KSObject);
KS_REGISTER_CLASS(RLRecorder, {});
KS_CLASS_DEFINITION(RLProbe, RLRecorder);
KS_REGISTER_CLASS(RLProbe, {
                               ks::method<tick>("tick:"),
                               ks::method<perform>("perform:"),
                               ks::method<raiser>("raise:"),
                               ks::method<cancelOwnTimer>("cancelOwnTimer:"),
                               ks::method<probeDealloc>("dealloc"),
                               ks::method<handleMachMessage>("handleMachMessage:"),
                               ks::method<portDidBecomeInvalid>("portDidBecomeInvalid:"),
                               ks::method<observed>("observed:"),
                           });
KS_CLASS_DEFINITION(RLMuteDelegate, RLRecorder);
KS_REGISTER_CLASS(RLMuteDelegate, {});
KS_CLASS_DEFINITION(RLPortMessageDelegate, RLRecorder);
KS_REGISTER_CLASS(RLPortMessageDelegate, {ks::method<handlePortMessage>("handlePortMessage:")});
KS_CLASS_DEFINITION(RLMonitor, RLRecorder);
KS_REGISTER_CLASS(RLMonitor, {
                                 ks::method<monitor>("monitorRunLoop:mode:activity:quit:"),
                                 ks::method<mightPostIdle>("_mightPostIdle"),
                                 ks::method<discontinued>("monitoringDiscontinued"),
                             });
KS_CLASS_DEFINITION(RLLimitDelegate, RLRecorder);
KS_REGISTER_CLASS(RLLimitDelegate, {ks::method<limitDate>("limitDateForMode:")});
