// Fuzz target for the declarations reader: arbitrary bytes read as the text
// of a .vld file. Every input must end in a dictionary of declarations,
// each under its own name, or in KSParseErrorException whose reason ends
// with the line and token lines; a second reader must go on working after
// a failure.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/templates/VLDeclaration.h"
#include "velora/pages/templates/VLDeclarationParser.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

void checkDeclarations(KSDictionary* declarations) {
  check(declarations != nullptr);
  KSArray* names = declarations->allKeys();
  for (uint32_t i = 0; i < names->count(); i++) {
    auto* name = ks::as<KSString>(names->objectAtIndex(i));
    auto* declaration = ks::as<VLDeclaration>(declarations->objectForKey(name));
    check(declaration->name()->isEqualToString(name));
    check(declaration->associations()->objectForKey(VLHTMLDebugAttribute) == nullptr);
    check(declaration->stringRepresentation() != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384 || !configured) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSString* source = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding);
  if (!source) return 0;
  KS_DURING
    checkDeclarations(VLDeclarationParser::class_()->declarationsWithString(source));
  KS_HANDLER
    check(localException->name()->isEqualToString(KSParseErrorException));
    KSString* reason = localException->reason();
    check(reason->rangeOfString(ks::str<"Line #: ">()).length != 0);
    check(reason->hasSuffix(ks::str<"'\n">()));
  KS_ENDHANDLER
  checkDeclarations(VLDeclarationParser::class_()->declarationsWithString(ks::str<"a : X { v = 1 }">()));
  source->release();
  return 0;
}
