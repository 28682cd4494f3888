// Fuzz target for the Tindle parser: arbitrary bytes read as a script
// through the Tindle flavour, with class names given as for a plain
// script. Any input must end in a module whose description prints, or in
// a parse error or one of the module errors (no interface, no
// implementation, names that differ, a duplicate method); deep nesting
// ends in the grammar engine's parse error, never in a crash.
#include <cstdint>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "lexorin/LXSSource.h"
#include "lexorin/Tindle.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSString* text = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding);
  if (!text) return 0;
  Tindle* tindle = Tindle::class_()->tindle();
  LXSSource* source = LXSStringSource::class_()
                          ->alloc()
                          ->initWithString_syntacticUnit_scriptFlavor(text, ks::str<"Module">(), tindle)
                          ->autorelease();
  KS_DURING
    id module = tindle->parseModuleForSource_inScope_useClassName_superClassName(
        source, Tindle::class_()->globalScope(), ks::str<"Fuzz">(), ks::str<"KSObject">());
    check(module != nullptr);
    check(ks::rootFace(module)->description() != nullptr);
  KS_HANDLER
    KSString* name = localException->name();
    check(name->isEqualToString(KSParseErrorException) || name->isEqualToString(KSGenericException));
  KS_ENDHANDLER
  text->release();
  return 0;
}
