// Two costs of the display elements, each against its reference in the
// same run. Rendering a page template that repeats a hyperlink and a
// string over 1 000 rows, against a hand-written loop building the same
// HTML (escaping included) from the same rows in a std::string; the two
// outputs are checked equal first. And the action phase of a repetition
// over 10 000 turns whose sender ID names the middle turn: the fast path,
// which visits that turn alone, against the slow path, which visits every
// turn up to it (as it must inside a form). Both find the same action.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLRepetition.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"

// The page the templates render: its rows, the current one and its turn;
// its action notes the turn it ran in.
struct VLBenchRows : VLComponent {
  KS_CLASS_FACE(VLBenchRows)
  KSArray* rows;
  KSString* row;
  int turn;
  int picked;
};

namespace {

id pick(VLBenchRows* self, SEL) {
  self->picked = self->turn;
  return self;
}

void rowsDealloc(VLBenchRows* self, SEL cmd) {
  KSRelease(self->rows);
  KSRelease(self->row);
  ks::sendSuper<void>(&VLBenchRows::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(VLBenchRows, VLComponent);
KS_REGISTER_CLASS(VLBenchRows, {ks::method<pick>("pick"), ks::method<rowsDealloc>("dealloc")}, {},
                  {ks::ivar<&VLBenchRows::rows>("rows"), ks::ivar<&VLBenchRows::row>("row"),
                   ks::ivar<&VLBenchRows::turn>("turn"), ks::ivar<&VLBenchRows::picked>("picked")});

namespace {

KSString* S(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

// Rows with characters both sides must escape; "/" paths, so the links
// need no resource look-up.
std::vector<std::string> rowTexts(int n) {
  std::vector<std::string> rows;
  for (int i = 0; i < n; i++) rows.push_back("/rows/" + std::to_string(i) + "?q=<b>&x=\"q\"");
  return rows;
}

VLBenchRows* newPage(const std::vector<std::string>& texts) {
  VLBenchRows* page = VLBenchRows::class_()->alloc()->init();
  KSMutableArray* rows = KSMutableArray::class_()->alloc()->initWithCapacity(static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts) rows->addObject(S(text));
  page->rows = rows;
  return page;
}

VLElement* parse(const char* html, const char* declarations) {
  return ks::as<VLElement>(
      VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(S(html), S(declarations), nil));
}

VLContext* contextFor(VLBenchRows* page) {
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
  context->appendElementIDComponent(S("0"));
  return context;
}

std::string contentOf(VLResponse* response) {
  KSData* content = response->content();
  return std::string(static_cast<const char*>(content->bytes()), content->length());
}

VLElement* renderedTemplate() {
  return parse("<ul><velorid name=Rows><li><velorid name=Link><velorid name=Label/></velorid></li></velorid></ul>",
               "Rows: VLRepetition { list = rows; item = row; }\n"
               "Link: VLHyperlink { href = row; }\n"
               "Label: VLString { value = row; }\n");
}

void escape(std::string& out, const std::string& text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += attribute ? "&#39;" : "'"; break;
      default: out += c;
    }
  }
}

void handWritten(std::string& out, const std::vector<std::string>& rows) {
  out += "<ul>";
  for (const std::string& row : rows) {
    out += "<li><A href=\"";
    escape(out, row, true);
    out += "\">";
    escape(out, row, false);
    out += "</a></li>";
  }
  out += "</ul>";
}

constexpr int kRenderedRows = 1000;

void BM_RepetitionOfLinksAndStringsRendered(benchmark::State& state) {
  ks::AutoreleasePool pool;
  std::vector<std::string> texts = rowTexts(kRenderedRows);
  VLBenchRows* page = newPage(texts);
  VLElement* root = renderedTemplate()->retain();
  VLResponse* response = VLResponse::class_()->alloc()->init();
  std::string expected;
  handWritten(expected, texts);
  for (auto _ : state) {
    ks::AutoreleasePool round;
    response->_contentData->setLength(0);
    root->appendToResponse_inContext(response, contextFor(page));
    benchmark::DoNotOptimize(response->content()->length());
  }
  if (contentOf(response) != expected) state.SkipWithError("the page differs from the hand-written HTML");
  KSRelease(response);
  KSRelease(root);
  KSRelease(page);
}
BENCHMARK(BM_RepetitionOfLinksAndStringsRendered);

void BM_SameHTMLWrittenByHand(benchmark::State& state) {
  std::vector<std::string> texts = rowTexts(kRenderedRows);
  std::string out;
  for (auto _ : state) {
    out.clear();
    handWritten(out, texts);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SameHTMLWrittenByHand);

TARVO_RATIO("BM_RepetitionOfLinksAndStringsRendered", "BM_SameHTMLWrittenByHand");

constexpr int kActionTurns = 10000;
constexpr int kChosenTurn = kActionTurns / 2;

// The repetition, its link inside; the repetition's element ID is taken to be
// the context's "0", each turn's link "0.<turn>.0".
void invokeChosenTurn(benchmark::State& state, bool fast) {
  ks::AutoreleasePool pool;
  VLBenchRows* page = newPage(rowTexts(kActionTurns));
  VLElement* root = parse("<velorid name=Rows><velorid name=Link>x</velorid></velorid>",
                          "Rows: VLRepetition { list = rows; item = row; index = turn; }\n"
                          "Link: VLHyperlink { action = pick; }\n")
                        ->retain();
  // The template's root holds the repetition as its one dynamic child.
  VLElement* repetition = root;
  if (ks::rootFace(reinterpret_cast<id>(root))->isKindOfClass(VLHTMLStaticElement::class_())) {
    KSArray* children = ks::as<VLHTMLStaticElement>(reinterpret_cast<id>(root))->_dynamicChildren;
    repetition = children && children->count() == 1 ? ks::as<VLElement>(children->objectAtIndex(0)) : nullptr;
  }
  if (!repetition || !ks::rootFace(reinterpret_cast<id>(repetition))->isKindOfClass(VLRepetition::class_())) {
    state.SkipWithError("the template holds no repetition alone");
    KSRelease(root);
    KSRelease(page);
    return;
  }
  KSString* sender = S("0." + std::to_string(kChosenTurn) + ".0");
  id result = nil;
  for (auto _ : state) {
    ks::AutoreleasePool round;
    VLContext* context = contextFor(page);
    context->_setSenderID(sender);
    VLRequest* none = nullptr;
    if (fast) {
      result = ks::send<id>(repetition, ks::sel<"_fastInvokeActionForRequest:inContext:">(), none, context);
    } else {
      SEL slow = ks::sel<"_slowInvokeActionForRequest:inContext:requiresVLF35RequestHandling:">();
      result = ks::send<id>(repetition, slow, none, context, NO);
    }
    benchmark::DoNotOptimize(result);
  }
  if (result != reinterpret_cast<id>(page) || page->picked != kChosenTurn)
    state.SkipWithError("the action did not run in the chosen turn");
  KSRelease(root);
  KSRelease(page);
}

void BM_RepetitionActionFastPath(benchmark::State& state) { invokeChosenTurn(state, true); }
BENCHMARK(BM_RepetitionActionFastPath);

void BM_RepetitionActionSlowPath(benchmark::State& state) { invokeChosenTurn(state, false); }
BENCHMARK(BM_RepetitionActionSlowPath);

// Printed as how many times slower the slow path is, a figure that reads.
TARVO_RATIO("BM_RepetitionActionSlowPath", "BM_RepetitionActionFastPath");

}  // namespace
