// Fuzz target for the template reader: the input is a declarations text
// and an HTML text, split at the first line "====". Every input must end in
// no template, in a group of elements that renders, or in
// KSGenericException (KSInvalidArgumentException for a missing HTML text)
// whose reason names the factory; a reader must go on working after a
// failure.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLResponse.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

KSString* decoded(std::string_view bytes) {
  KSData* data = KSData::class_()->dataWithBytes_length(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return KSAutorelease(KSString::class_()->alloc()->initWithData_encoding(data, KSUTF8StringEncoding));
}

void checkTemplate(id made) {
  if (!made) return;
  auto* group = ks::as<VLHTMLStaticGroup>(made);
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  group->appendToResponse_inContext(response, context);
  check(context->elementID()->length() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384 || !configured) return 0;
  ks::AutoreleasePool pool;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find("\n====\n");
  KSString* declarations = split == std::string_view::npos ? nil : decoded(input.substr(0, split));
  KSString* html = decoded(split == std::string_view::npos ? input : input.substr(split + 6));
  if (!html) return 0;
  KS_DURING
    checkTemplate(VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(html, declarations,
                                                                                                 nil));
  KS_HANDLER
    check(localException->name()->isEqualToString(KSGenericException));
    check(localException->reason()->hasPrefix(ks::str<"<VLTemplateParser>: Errors parsing ">()));
  KS_ENDHANDLER
  checkTemplate(VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
      ks::str<"<p>a<!-- b --></p>">(), nil, nil));
  return 0;
}
