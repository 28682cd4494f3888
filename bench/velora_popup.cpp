// Rendering a pop-up button of 1,000 entries, each pushed into "item" and
// its display string read by key-value coding and HTML-escaped, one of
// them selected, against a C++ loop writing the same HTML with the same
// escaping from the same names into a std::string. The two outputs are
// checked equal first.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"

// The page: its entries (dictionaries with a "name"), the one in turn and
// the chosen one.
struct VLBenchPopUp : VLComponent {
  KS_CLASS_FACE(VLBenchPopUp)
  KSArray* entries;
  id entry;
  id chosen;
};

namespace {

void popUpDealloc(VLBenchPopUp* self, SEL cmd) {
  KSRelease(self->entries);
  KSRelease(self->entry);
  KSRelease(self->chosen);
  ks::sendSuper<void>(&VLBenchPopUp::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(VLBenchPopUp, VLComponent);
KS_REGISTER_CLASS(VLBenchPopUp, {ks::method<popUpDealloc>("dealloc")}, {},
                  {ks::ivar<&VLBenchPopUp::entries>("entries"), ks::ivar<&VLBenchPopUp::entry>("entry"),
                   ks::ivar<&VLBenchPopUp::chosen>("chosen")});

namespace {

constexpr int kEntries = 1000;
constexpr int kChosen = 500;

KSString* S(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

// Names with characters the text escaping changes.
std::vector<std::string> names() {
  std::vector<std::string> all;
  for (int i = 0; i < kEntries; i++) all.push_back("Item " + std::to_string(i) + " <Ann & \"Co\">");
  return all;
}

VLBenchPopUp* newPage(const std::vector<std::string>& texts) {
  VLBenchPopUp* page = VLBenchPopUp::class_()->alloc()->init();
  KSMutableArray* entries = KSMutableArray::class_()->alloc()->initWithCapacity(static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts) {
    KSMutableDictionary* entry = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
    entry->setObject_forKey(S(text), S("name"));
    entries->addObject(entry);
  }
  page->entries = entries;
  page->chosen = KSRetain(entries->objectAtIndex(kChosen));
  return page;
}

VLElement* popUpTemplate() {
  return ks::as<VLElement>(VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
      S("<velorid name=P/>"),
      S("P: VLPopUpButton { name = \"p\"; list = entries; item = entry; displayString = entry.name; "
        "selection = chosen; }"),
      nil));
}

VLContext* contextFor(VLBenchPopUp* page) {
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
  context->appendElementIDComponent(S("0"));
  return context;
}

// The response's text escaping: "&", "\"", "<" and ">".
void escape(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

void handWritten(std::string& out, const std::vector<std::string>& texts, int chosen) {
  out += "<SELECT name=\"p\">";
  for (size_t i = 0; i < texts.size(); i++) {
    out += static_cast<int>(i) == chosen ? "\n<OPTION selected value=\"" : "\n<OPTION value=\"";
    out += std::to_string(i);
    out += "\">";
    escape(out, texts[i]);
    out += "</OPTION>";
  }
  out += "</SELECT>";
}

std::string contentOf(VLResponse* response) {
  KSData* content = response->content();
  return std::string(static_cast<const char*>(content->bytes()), content->length());
}

void BM_PopUpOfAThousandEntriesRendered(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::vector<std::string> texts = names();
  VLBenchPopUp* page = newPage(texts);
  VLElement* root = popUpTemplate()->retain();
  VLResponse* response = VLResponse::class_()->alloc()->init();
  std::string expected;
  handWritten(expected, texts, kChosen);
  for (auto _ : state) {
    ks::AutoreleasePool round;
    response->_contentData->setLength(0);
    root->appendToResponse_inContext(response, contextFor(page));
    benchmark::DoNotOptimize(response->content()->length());
  }
  if (contentOf(response) != expected) state.SkipWithError("the pop-up differs from the hand-written HTML");
  KSRelease(response);
  KSRelease(root);
  KSRelease(page);
}
BENCHMARK(BM_PopUpOfAThousandEntriesRendered);

// The reference reads each name from a C++ record, as the pop-up reads it
// from its entry.
struct Entry {
  std::string name;
};

void BM_SameOptionsWrittenByHand(benchmark::State& state) {
  std::vector<std::string> texts = names();
  std::vector<Entry> entries;
  for (const std::string& t : texts) entries.push_back({t});
  const Entry* chosen = &entries[kChosen];
  std::string out;
  for (auto _ : state) {
    out.clear();
    out += "<SELECT name=\"p\">";
    for (size_t i = 0; i < entries.size(); i++) {
      out += &entries[i] == chosen ? "\n<OPTION selected value=\"" : "\n<OPTION value=\"";
      out += std::to_string(i);
      out += "\">";
      escape(out, entries[i].name);
      out += "</OPTION>";
    }
    out += "</SELECT>";
    benchmark::DoNotOptimize(out.data());
  }
  std::string expected;
  handWritten(expected, texts, kChosen);
  if (out != expected) state.SkipWithError("the loop's HTML differs");
}
BENCHMARK(BM_SameOptionsWrittenByHand);

}  // namespace

TARVO_RATIO("BM_PopUpOfAThousandEntriesRendered", "BM_SameOptionsWrittenByHand");
