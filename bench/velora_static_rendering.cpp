// Rendering a 200 KB mostly static page with ten dynamic children through
// its rendering map, into a response whose buffer is emptied (its capacity
// kept) each round, against appending
// the same prepared strings and the children's texts to a std::string, in
// the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLDynamicElement.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"

// A dynamic child that writes a short text of its own.
struct VLBenchCounter : VLDynamicElement {
  KS_CLASS_FACE(VLBenchCounter)
};

namespace {

KSString* counterText() {
  static KSString* text = KSString::class_()->alloc()->initWithCString("<b>42</b>");
  return text;
}

void counterAppend(VLBenchCounter*, SEL, VLResponse* response, VLContext*) {
  response->appendContentString(counterText());
}

}  // namespace

KS_CLASS_DEFINITION(VLBenchCounter, VLDynamicElement);
KS_REGISTER_CLASS(VLBenchCounter, {ks::method<counterAppend>("appendToResponse:inContext:")}, {});

namespace {

constexpr int kChildren = 10;
constexpr size_t kPageBytes = 200 * 1024;

// The page: <body>, then ten runs of paragraphs each followed by a child.
VLHTMLStaticElement* page() {
  std::string paragraph = "<p class=text>" + std::string(1000, 'x') + "</p>\n";
  KSMutableArray* content = KSMutableArray::class_()->arrayWithCapacity(2 * kChildren);
  size_t run = kPageBytes / kChildren / paragraph.size();
  for (int i = 0; i < kChildren; i++) {
    std::string text;
    for (size_t j = 0; j < run; j++) text += paragraph;
    content->addObject(VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(
        nil, KSString::class_()->stringWithCString(text.c_str()), nil));
    id child = VLBenchCounter::class_()->alloc();
    content->addObject(KSAutorelease(ks::as<VLDynamicElement>(child)->initWithName_associations_template(
        KSString::class_()->stringWithCString("VLBenchCounter"), nil, nil)));
  }
  return ks::as<VLHTMLStaticElement>(VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(
      KSString::class_()->stringWithCString("body"), nil, content));
}

void BM_StaticElementRendering(benchmark::State& state) {
  ks::AutoreleasePool pool;
  VLHTMLStaticElement* element = page()->retain();
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  VLResponse* response = VLResponse::class_()->alloc()->init();
  for (auto _ : state) {
    response->_contentData->setLength(0);
    element->appendToResponse_inContext(response, context);
    benchmark::DoNotOptimize(response->content()->length());
  }
  if (response->content()->length() < kPageBytes * 9 / 10) state.SkipWithError("page too short");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * response->content()->length());
  KSRelease(response);
  KSRelease(element);
}
BENCHMARK(BM_StaticElementRendering);

void BM_PreparedStringsAppended(benchmark::State& state) {
  ks::AutoreleasePool pool;
  VLHTMLStaticElement* element = page();
  KSData* map = element->renderingMap();
  KSArray* strings = element->renderingStrings();
  std::vector<std::string_view> parts;
  uint32_t s = 0;
  for (uint32_t i = 0; i < map->length(); i++) {
    KSString* text = static_cast<const char*>(map->bytes())[i] == 'C'
                         ? counterText()
                         : ks::as<KSString>(strings->objectAtIndex(s++));
    parts.emplace_back(text->cString(), text->cStringLength());
  }
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (std::string_view part : parts) out.append(part);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.size());
}
BENCHMARK(BM_PreparedStringsAppended);

TARVO_RATIO("BM_StaticElementRendering", "BM_PreparedStringsAppended");

}  // namespace
