// Fuzz target for the template reader: the input is a declarations text
// and an HTML text, split at the first line "====". Every input must end in
// no template, in a group of elements that renders, or in
// KSGenericException (KSInvalidArgumentException for a missing HTML text)
// whose reason names the factory; a reader must go on working after a
// failure.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/quiet_log.h"
#include "fuzz/template_fuzzing.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384 || !configured) return 0;
  ks::AutoreleasePool pool;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TemplateInput parts = fuzzing::splitTemplateInput(input);
  KSString* declarations = parts.hasDeclarations ? fuzzing::decodedUTF8(parts.declarations) : nil;
  KSString* html = fuzzing::decodedUTF8(parts.html);
  if (!html) return 0;
  KS_DURING
    fuzzing::checkTemplateRenders(
        VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(html, declarations, nil));
  KS_HANDLER
    check(localException->name()->isEqualToString(KSGenericException));
    check(localException->reason()->hasPrefix(ks::str<"<VLTemplateParser>: Errors parsing ">()));
  KS_ENDHANDLER
  fuzzing::checkTemplateRenders(VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
      ks::str<"<p>a<!-- b --></p>">(), nil, nil));
  return 0;
}
