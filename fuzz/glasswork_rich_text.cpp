// Fuzz target for the kit's rich text readers: RTF and RTFD of any bytes
// (RTFD when the data begins as RTFD does). Beyond memory safety it checks
// what must hold for any input: the data either reads or raises the
// invalid-argument exception, and what reads writes back in the kit's own
// form and reads again to an equal attributed string.
#include <cstdint>

#include "fuzz/fuzzing.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSRTF.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  ks::AutoreleasePool pool;
  KS_DURING
    KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
    bool rtfd = gw::isRTFD(bytes);
    KSAttributedString* text = rtfd ? gw::readRTFD(bytes) : gw::readRTF(bytes);
    check(text != nil);
    KSRange all = KSMakeRange(0, text->length());
    KSAttributedString* again = rtfd ? gw::readRTFD(gw::writeRTFD(text, all)) : gw::readRTF(gw::writeRTF(text, all));
    check(again->isEqualToAttributedString(text));
  KS_HANDLER
    check(localException->name()->isEqualToString(KSInvalidArgumentException));
  KS_ENDHANDLER
  return 0;
}
