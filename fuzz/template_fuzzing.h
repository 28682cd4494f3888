// What the template readers' fuzz targets share: an input is a
// declarations text and a template, split at the first line "====" (no
// declarations without one), and whatever a reader makes must render.
#pragma once

#include <cstdint>
#include <string_view>

#include "fuzz/fuzzing.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLResponse.h"

namespace fuzzing {

// The bytes as UTF-8 text, nil when they are not.
inline KSString* decodedUTF8(std::string_view bytes) {
  KSData* data = KSData::class_()->dataWithBytes_length(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return KSAutorelease(KSString::class_()->alloc()->initWithData_encoding(data, KSUTF8StringEncoding));
}

struct TemplateInput {
  bool hasDeclarations;
  std::string_view declarations;
  std::string_view html;
};

inline TemplateInput splitTemplateInput(std::string_view input) {
  size_t split = input.find("\n====\n");
  if (split == std::string_view::npos) return {false, {}, input};
  return {true, input.substr(0, split), input.substr(split + 6)};
}

// A template a reader made is a group of elements that renders, leaving
// the context's element ID as it found it.
inline void checkTemplateRenders(id made) {
  if (!made) return;
  check(ks::rootFace(made)->isKindOfClass(VLHTMLStaticGroup::class_()));
  auto* group = ks::as<VLHTMLStaticGroup>(made);
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  group->appendToResponse_inContext(response, context);
  check(context->elementID()->length() == 0);
}

}  // namespace fuzzing
