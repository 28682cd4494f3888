// Fuzz target for the 3.5 template reader: the input is a declarations
// text and a template, split at the first line "====" (no declarations
// without one). Every input must end in no template, in a group of
// elements that renders, or in one of the reader's exceptions: a VELORID
// without NAME or without a declaration, an element the declaration cannot
// build, or nesting past the bound; never a crash or a run out of stack.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/templates/VLDeclarationParser.h"
#include "velora/pages/templates/VLHTMLParser.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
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

void checkTemplate(id made) {
  if (!made) return;
  auto* group = ks::as<VLHTMLStaticGroup>(made);
  check(ks::rootFace(made)->isKindOfClass(VLHTMLStaticGroup::class_()));
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  group->appendToResponse_inContext(response, context);
  check(context->elementID()->length() == 0);
}

id read(KSString* html, KSDictionary* declarations) {
  return VL35HTMLTemplateParser::class_()->templateWithHTMLString_declarations_languages(html, declarations, nil);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384 || !configured) return 0;
  ks::AutoreleasePool pool;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find("\n====\n");
  KSDictionary* declarations = split == std::string_view::npos ? nil : declarationsOf(decoded(input.substr(0, split)));
  KSString* html = decoded(split == std::string_view::npos ? input : input.substr(split + 6));
  if (!html) return 0;
  KS_DURING
    checkTemplate(read(html, declarations));
  KS_HANDLER
    check(localException->name()->isEqualToString(KSInvalidArgumentException) ||
          localException->name()->isEqualToString(KSGenericException));
  KS_ENDHANDLER
  // The reader goes on working after a failure.
  checkTemplate(read(ks::str<"<p>a &lt; b<!-- c --></p>">(), nil));
  return 0;
}
