// Fuzz target for typed streams that may hold the older root's containers
// (Storage, List, HashTable, StreamTable) besides the base library's
// classes the typed-stream target allows. A stream is read or raises;
// nothing may read outside it, allocate by a count it does not hold, or
// reach freed memory. A stream table read is also asked for every value
// (each an archive of its own, read under the same allow-list), and a
// container read is sent freeObjects, as its owner would.
#include <cstring>

#include "fuzz/archive_fuzzing.h"
#include "keelson/objects/StreamTable+KSCoderExtensions1.h"
#include "runtime/List.h"
#include "runtime/Storage.h"

namespace {

const char* const kClasses[] = {"KSObject",       "KSString",       "KSMutableString",     "KSArray",
                                "KSMutableArray", "KSDictionary",   "KSMutableDictionary", "KSData",
                                "KSMutableData",  "KSSet",          "KSMutableSet",        "KSCountedSet",
                                "KSValue",        "KSNumber",       "KSValueDecoder",
                                "KSAttributedString", "KSMutableAttributedString",
                                "KSDate",         "KSTimeZone",     "KSCalendarDate",
                                "KSCharacterSet", "KSImmutableRangeCharacterSet",
                                "KSImmutableStringCharacterSet", "KSBuiltinCharacterSet",
                                "KSFormatter",    "KSDateFormatter", "KSLanguageContext",
                                "KSDecimalNumberPlaceholder", "KSNumberFormatter", "KSURL", "KSAbsoluteURL",
                                "Object",         "Storage",        "List",                "HashTable",
                                "StreamTable"};

const bool configured = fuzzing::configureTypedStreamReading(kClasses);

bool isA(id object, Class cls) {
  for (Class c = object ? object->isa : nullptr; c; c = c->super_class)
    if (c == cls) return true;
  return false;
}

void askAndFree(id root) {
  if (isA(root, StreamTable::class_())) {
    auto* table = static_cast<StreamTable*>(root);
    HashTableState state = table->initState();
    const void* key = nullptr;
    id value = nil;
    while (table->nextStreamState_key_value(&state, &key, &value)) {
    }
  }
  if (isA(root, List::class_()) || isA(root, HashTable::class_())) ks::send<id>(root, ks::sel<"freeObjects">());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  fuzzing::readTypedStream(data, size, [](KSData* archive) {
    askAndFree(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  });
  return 0;
}
