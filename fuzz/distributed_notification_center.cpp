// Fuzz target for what a distributed notification center receives: the
// bytes, as a receive leaves them, go to the center's handleMachMessage:
// as its port's run loop hands them over, with an observer of every name
// registered so that a message read as a post reaches local delivery and
// its user information the unarchiver and its class filter. Nothing may be
// read outside the message, raise out of the handler, or leak.
#include <cstdint>
#include <vector>

#include "fuzz/quiet_log.h"
#include "fuzz/received_message.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSDistributedNotificationCenter.h"

namespace {

KSConcreteMachDNC* center() {
  static KSConcreteMachDNC* made = [] {
    fuzzing::silenceLog();
    KSConcreteMachDNC* c = KSConcreteMachLocalDNC::class_()->alloc()->init();
    // Registered only locally: the recording of the registration fails to
    // find a server and is dropped. The class object answers self.
    c->addObserver_selector_name_object_flags(ks::classAsObject(KSObject::class_()), ks::sel<"self">(), nullptr, nil,
                                              2);
    return c;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = fuzzing::receivedMessage(data, size);
  if (bytes.empty()) return 0;
  auto* message = reinterpret_cast<msg_header_t*>(bytes.data());
  message->msg_simple = 1;  // no region handles: a receive of inline bytes leaves none
  ks::AutoreleasePool pool;
  center()->handleMachMessage(message);
  return 0;
}
