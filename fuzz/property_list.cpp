// Fuzz target for the text property-list reader: arbitrary bytes read as a
// property list, as a strings file, and through the data reader that sniffs
// the form and the encoding. Any input must end in a value or in
// KSParseErrorException, never anything else; a value must be a property
// list through and through, and its text form must read back equal.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

// A value read must be a property list whose text reads back equal.
void checkValue(id value) {
  if (!value) return;
  check(_KSIsPList(value, YES) != KSNotPList);
  KSString* text = ks::rootFace(value)->description();
  if (ks::rootFace(value)->isKindOfClass(KSString::class_())) text = ks::as<KSString>(value)->_stringRepresentation();
  id again = text->propertyList();
  check(ks::send<BOOL>(value, ks::sel<"isEqual:">(), again));
}

template <class Read>
void readChecked(Read read) {
  id value = nil;
  KS_DURING
    value = read();
  KS_HANDLER
    check(localException->name()->isEqualToString(KSParseErrorException));
  KS_ENDHANDLER
  checkValue(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSString* text = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding);
  if (text) {
    readChecked([&] { return text->propertyList(); });
    readChecked([&] { return text->propertyListFromStringsFileFormat(); });
    text->release();
  }
  readChecked([&] { return _KSParseObjectFromASCIIPropertyListOrSerialization(bytes); });
  return 0;
}
