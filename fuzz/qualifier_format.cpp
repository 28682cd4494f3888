// Fuzz target for the qualifier text reader: arbitrary bytes read as a
// qualifier format, with directives taking values from a fixed argument
// array. Any input must end in a qualifier (or nil for empty text) or in
// KSParseErrorException, never anything else; a qualifier read must print
// a description, and the reader must go on working after every failure.
#include <cstdint>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

KSArray* arguments() {
  return KSArray::class_()->arrayWithObjects(ks::str<"lastName">(), ks::str<"Smith">(),
                                             KSNumber::class_()->numberWithInt(42), OVNull::class_()->null());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSString* format = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding);
  if (!format) return 0;
  KS_DURING
    OVQualifier* qualifier = OVQualifier::class_()->qualifierWithQualifierFormat_arguments(format, arguments());
    check(qualifier != nullptr || format->length() == 0);
    if (qualifier) check(qualifier->description() != nullptr);
  KS_HANDLER
    check(localException->name()->isEqualToString(KSParseErrorException));
  KS_ENDHANDLER
  format->release();
  return 0;
}
