// Fuzz target for the 3.5 template reader: the input is a declarations
// text and a template, split at the first line "====" (no declarations
// without one). Every input must end in no template, in a group of
// elements that renders, or in one of the reader's exceptions: a VELORID
// without NAME or without a declaration, an element the declaration cannot
// build, or nesting past the bound; never a crash or a run out of stack.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/quiet_log.h"
#include "fuzz/template_fuzzing.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/templates/VLDeclarationParser.h"
#include "velora/pages/templates/VLHTMLParser.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

KSDictionary* declarationsOf(KSString* text) {
  if (!text) return nil;
  KSDictionary* read = nil;
  KS_DURING
    read = VLDeclarationParser::class_()->declarationsWithString(text);
  KS_HANDLER
    read = nil;
  KS_ENDHANDLER
  return read;
}

id read(KSString* html, KSDictionary* declarations) {
  return VL35HTMLTemplateParser::class_()->templateWithHTMLString_declarations_languages(html, declarations, nil);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384 || !configured) return 0;
  ks::AutoreleasePool pool;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TemplateInput parts = fuzzing::splitTemplateInput(input);
  KSDictionary* declarations = parts.hasDeclarations ? declarationsOf(fuzzing::decodedUTF8(parts.declarations)) : nil;
  KSString* html = fuzzing::decodedUTF8(parts.html);
  if (!html) return 0;
  KS_DURING
    fuzzing::checkTemplateRenders(read(html, declarations));
  KS_HANDLER
    check(localException->name()->isEqualToString(KSInvalidArgumentException) ||
          localException->name()->isEqualToString(KSGenericException));
  KS_ENDHANDLER
  // The reader goes on working after a failure.
  fuzzing::checkTemplateRenders(read(ks::str<"<p>a &lt; b<!-- c --></p>">(), nil));
  return 0;
}
