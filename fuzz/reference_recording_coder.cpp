// Fuzz target for reading a desktop client's body: arbitrary bytes are a
// message read by a server coder over the test mapper of the value
// classes, object after object until the body ends or is refused. A
// malformed body must end in an exception; nothing may be read outside
// the body, nothing may leak, and the coder's class table and persistent
// tables must stay in step with each other whatever was refused.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"
#include "ovjavaclient/tests/value_class_mapper_definitions.h"

namespace {

const bool configured = fuzzing::silenceLog();

void checkTables(OVReferenceRecordingCoder* coder) {
  uint32_t classes = uint16_t(coder->_nextClassNumber) - 1;
  fuzzing::check(KSCountMapTable(coder->_classToNumberMap) == classes);
  fuzzing::check(KSCountMapTable(coder->_persistentReferenceToObjectMap) ==
                 KSCountMapTable(coder->_persistentObjectToReferenceMap));
  fuzzing::check(coder->_decodingCursor <= coder->_decodingLength);
  fuzzing::check(coder->_decodingDepth == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!configured || size > 1 << 20) return 0;
  static const ovtest::ClassNames names = ovtest::valueClassNames();
  ks::AutoreleasePool pool;
  id mapper = ovtest::newClassMapper(&names);
  OVReferenceRecordingCoder* coder =
      OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(YES, mapper);
  coder->prepareForReadingWithData(KSData::class_()->dataWithBytes_length(data, uint32_t(size)));
  for (int objects = 0; objects < 64 && coder->_decodingCursor < coder->_decodingLength; objects++) {
    bool refused = false;
    KS_DURING
      coder->decodeObject();
    KS_HANDLER
      refused = true;
    KS_ENDHANDLER
    checkTables(coder);
    if (refused) break;
  }
  KSRelease(coder);
  KSRelease(mapper);
  return 0;
}
