// The take-values phase of a form of 20 text fields, each round a request
// of its own as a browser posts it (the request decodes the URL-encoded
// body, then each field pushes its value into its key by key-value
// coding), against decoding the same body into a std::unordered_map and
// assigning 20 std::string members found by field name. Both check the
// values they end with.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/forms/VLForm.h"
#include "velora/pages/templates/VLHTMLTemplateParser.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"

#define VL_BENCH_FIELDS(X) \
  X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19)

// The page whose 20 keys the fields set.
struct VLBenchFields : VLComponent {
  KS_CLASS_FACE(VLBenchFields)
#define VL_BENCH_MEMBER(n) KSString* v##n;
  VL_BENCH_FIELDS(VL_BENCH_MEMBER)
#undef VL_BENCH_MEMBER
};

namespace {

void fieldsDealloc(VLBenchFields* self, SEL cmd) {
#define VL_BENCH_RELEASE(n) KSRelease(self->v##n);
  VL_BENCH_FIELDS(VL_BENCH_RELEASE)
#undef VL_BENCH_RELEASE
  ks::sendSuper<void>(&VLBenchFields::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(VLBenchFields, VLComponent);
#define VL_BENCH_IVAR(n) ks::ivar<&VLBenchFields::v##n>("v" #n),
KS_REGISTER_CLASS(VLBenchFields, {ks::method<fieldsDealloc>("dealloc")}, {}, {VL_BENCH_FIELDS(VL_BENCH_IVAR)});
#undef VL_BENCH_IVAR

namespace {

constexpr int kFields = 20;

KSString* S(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

// "f0=value+0+%26+more&f1=..." as a browser encodes "value 0 & more".
std::string postedBody() {
  std::string body;
  for (int i = 0; i < kFields; i++)
    body += (i ? "&f" : "f") + std::to_string(i) + "=value+" + std::to_string(i) + "+%26+more";
  return body;
}

VLElement* formTemplate() {
  std::string html = "<velorid name=F>", declarations = "F: VLForm {};\n";
  for (int i = 0; i < kFields; i++) {
    std::string n = std::to_string(i);
    html += "<velorid name=T" + n + "/>";
    declarations += "T" + n + ": VLTextField { name = \"f" + n + "\"; value = v" + n + "; };\n";
  }
  html += "</velorid>";
  return ks::as<VLElement>(VLTemplateParser::class_()->templateWithHTMLString_declarationString_languages(
      S(html), S(declarations), nil));
}

void BM_FormOfTwentyTextFieldsTakesValues(benchmark::State& state) {
  ks::AutoreleasePool pool;
  VLBenchFields* page = VLBenchFields::class_()->alloc()->init();
  VLElement* root = formTemplate()->retain();
  // The form is the template's root or its one child.
  KSString* sender = S(ks::rootFace(reinterpret_cast<id>(root))->isKindOfClass(VLForm::class_()) ? "0" : "0.0");
  std::string body = postedBody();
  KSData* content = KSData::class_()->alloc()->initWithBytes_length(body.data(), static_cast<uint32_t>(body.size()));
  KSMutableDictionary* headers = KSMutableDictionary::class_()->alloc()->init();
  headers->setObject_forKey(KSArray::class_()->arrayWithObject(S("application/x-www-form-urlencoded")),
                            S("content-type"));
  for (auto _ : state) {
    ks::AutoreleasePool round;
    VLRequest* request =
        KSAutorelease(VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
            S("POST"), S("/cgi-bin/Velora.exe/Bench.vla/vc/1.0"), S("HTTP/1.1"), headers, content, nil));
    VLContext* context = VLContext::class_()->contextWithRequest(request);
    ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page));
    context->appendElementIDComponent(S("0"));
    context->_setSenderID(sender);
    root->takeValuesFromRequest_inContext(request, context);
  }
  if (!page->v19 || std::string(page->v19->cString()) != "value 19 & more")
    state.SkipWithError("the last field was not taken");
  KSRelease(headers);
  KSRelease(content);
  KSRelease(root);
  KSRelease(page);
}
BENCHMARK(BM_FormOfTwentyTextFieldsTakesValues);

struct TwentyStrings {
  std::string v[kFields];
};

int hexDigit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string decoded(const std::string& text, size_t from, size_t to) {
  std::string out;
  out.reserve(to - from);
  for (size_t i = from; i < to; i++) {
    if (text[i] == '+') out += ' ';
    else if (text[i] == '%' && i + 2 < to) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void BM_BodyDecodedIntoAMapAndTwentyMembers(benchmark::State& state) {
  const std::string body = postedBody();
  std::unordered_map<std::string, int> slots;
  for (int i = 0; i < kFields; i++) slots["f" + std::to_string(i)] = i;
  TwentyStrings target;
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> values;
    for (size_t at = 0; at < body.size();) {
      size_t end = body.find('&', at);
      if (end == std::string::npos) end = body.size();
      size_t equals = body.find('=', at);
      values.emplace(decoded(body, at, equals), decoded(body, equals + 1, end));
      at = end + 1;
    }
    for (const auto& [name, slot] : slots) {
      auto found = values.find(name);
      target.v[slot] = found == values.end() ? std::string() : found->second;
    }
    benchmark::DoNotOptimize(target);
  }
  if (target.v[kFields - 1] != "value 19 & more") state.SkipWithError("the last field was not decoded");
}
BENCHMARK(BM_BodyDecodedIntoAMapAndTwentyMembers);

}  // namespace

TARVO_RATIO("BM_FormOfTwentyTextFieldsTakesValues", "BM_BodyDecodedIntoAMapAndTwentyMembers");
