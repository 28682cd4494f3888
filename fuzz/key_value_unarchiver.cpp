// Fuzz target for the key-value unarchiver: the input read as a text
// property list, and a dictionary decoded entry by entry with the control
// layer's archivable classes allowed, then finished and awakened. Any input
// must end in decoded values or in a parse error; decoding itself raises
// only to refuse a sort ordering whose selector is not a comparison.
#include <cstdint>
#include <cstdlib>

#include "fuzz/archive_fuzzing.h"
#include "fuzz/fuzzing.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"

namespace {

using fuzzing::check;

const char* const kArchivable[] = {
    "OVNull",           "KSCalendarDate",        "KSDecimalNumber",  "KSNumber",
    "KSshortNumber",    "KSunsignedShortNumber", "KSintNumber",      "KSunsignedIntNumber",
    "KSlongLongNumber", "KSunsignedLongLongNumber", "KSfloatNumber", "KSdoubleNumber",
    "OVSortOrdering"};

const bool configured = fuzzing::configureTypedStreamReading(kArchivable);

id parsed(KSString* text) {
  id value = nil;
  KS_DURING
    value = text->propertyList();
  KS_HANDLER
    check(localException->name()->isEqualToString(KSParseErrorException));
  KS_ENDHANDLER
  return value;
}

void decodeAll(KSDictionary* archive) {
  OVKeyValueUnarchiver* reader = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive);
  KSArray* keys = archive->allKeys();
  KS_DURING
    for (uint32_t i = 0, n = keys->count(); i < n; i++) {
      id key = keys->objectAtIndex(i);
      if (!ks::rootFace(key)->isKindOfClass(KSString::class_())) continue;
      KSString* name = ks::as<KSString>(key);
      reader->decodeObjectForKey(name);
      reader->decodeObjectReferenceForKey(name);
      reader->decodeBoolForKey(name);
      reader->decodeIntForKey(name);
    }
    reader->finishInitializationOfObjects();
    reader->awakeObjects();
  KS_HANDLER
    check(localException->name()->isEqualToString(KSInconsistentArchiveException));
  KS_ENDHANDLER
  reader->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSString* text = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding);
  if (!text) return 0;
  id archive = parsed(text);
  text->release();
  if (ks::rootFace(archive)->isKindOfClass(KSDictionary::class_())) decodeAll(ks::as<KSDictionary>(archive));
  return 0;
}
