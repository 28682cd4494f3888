// Fuzz target for a desktop client's messages: arbitrary bytes are posted
// to a distribution context of a new session over an editing context that
// needs no database. Every body must be answered with a reply (a refusal
// is a one-answer "ServerRaise" reply), nothing may be read outside the
// body, nothing may leak, and the session's coder must keep its tables in
// step with each other.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSRunLoop.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"

namespace {

const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!configured || size > 1 << 20) return 0;
  ks::AutoreleasePool pool;
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->init();
  OVDistributionContext* dc = OVDistributionContext::class_()->alloc()->initWithEditingContext(ec);
  fuzzing::check(OVDistributionContext::class_()->_classMapper() != nil);
  // The body twice: a second message of the session after whatever the
  // first one left.
  KSData* body = KSData::class_()->dataWithBytes_length(data, uint32_t(size));
  for (int message = 0; message < 2; message++) {
    KSMutableData* reply = dc->responseToClientMessage(body);
    fuzzing::check(reply && reply->length() > 0);
    OVReferenceRecordingCoder* coder = dc->_coder;
    fuzzing::check(KSCountMapTable(coder->_classToNumberMap) == uint32_t(uint16_t(coder->_nextClassNumber) - 1));
    fuzzing::check(KSCountMapTable(coder->_persistentReferenceToObjectMap) ==
                   KSCountMapTable(coder->_persistentObjectToReferenceMap));
  }
  KSRelease(dc);
  KSRelease(ec);
  // The end of an event, as the session's loop reaches it between two
  // messages: the end-of-event work the session asked for runs, and the
  // perform a freed context's undo manager cancelled leaves the loop, which
  // would otherwise keep one for every input and walk them all at every
  // cancel from then on.
  KSRunLoop::class_()->currentRunLoop()->limitDateForMode(KSDefaultRunLoopMode);
  return 0;
}
