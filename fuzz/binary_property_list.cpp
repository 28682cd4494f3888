// Fuzz target for the binary property-list reader: arbitrary bytes read
// eagerly (immutable and mutable), lazily with a low threshold followed by
// element access, key look-up, re-serialization and firing, and through
// the sniffing entry point. Malformed input must end in KSRangeException
// (nil from the sniffing reader); a value read must serialize and read
// back equal, and a lazy container must answer as the fired one does.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSFault.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

bool equal(id a, id b) { return ks::send<BOOL>(a, ks::sel<"isEqual:">(), b); }

// The value written again reads back equal.
void checkRoundTrip(id value) {
  if (!value) return;
  KSData* again = KSSerializer::class_()->serializePropertyList(value);
  check(equal(value, KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(again, NO)));
}

template <class Read>
void readChecked(Read read) {
  KS_DURING
    read();
  KS_HANDLER
    check(localException->name()->isEqualToString(KSRangeException));
  KS_ENDHANDLER
}

// Lazy answers, then the same answers from the fired container.
void exerciseLazy(id value) {
  if (!KSFault::class_()->isFault(value)) return;
  KSObject* object = ks::rootFace(value);
  uint32_t count = ks::send<uint32_t>(value, ks::sel<"count">());
  KSMutableData* bytes = KSSerializer::class_()->serializePropertyList(value);
  check(KSFault::class_()->isFault(value));
  if (object->isKindOfClass(KSArray::class_())) {
    KSArray* array = ks::as<KSArray>(value);
    id last = count ? array->objectAtIndex(count - 1) : nil;
    object->self();
    check(array->count() == count);
    if (count) check(equal(last, array->objectAtIndex(count - 1)));
  } else {
    KSDictionary* dictionary = ks::as<KSDictionary>(value);
    KSArray* keys = dictionary->allKeys();
    id first = keys->count() ? dictionary->objectForKey(keys->objectAtIndex(0)) : nil;
    object->self();
    check(dictionary->count() == count && keys->count() == count);
    if (count) check(equal(first, dictionary->objectForKey(keys->objectAtIndex(0))));
  }
  check(equal(value, KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(bytes, NO)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  readChecked([&] {
    checkRoundTrip(KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(bytes, NO));
  });
  readChecked([&] {
    checkRoundTrip(KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(bytes, YES));
  });
  KSDeserializer::class_()->_setLazyThreshold(4);
  readChecked([&] {
    uint32_t cursor = 0;
    exerciseLazy(KSDeserializer::class_()->deserializePropertyListLazilyFromData_atCursor_length_mutableContainers(
        bytes, &cursor, 0, NO));
  });
  checkRoundTrip(_KSParseObjectFromASCIIPropertyListOrSerialization(bytes));
  return 0;
}
