// What parsing a Tindle script costs next to only scanning its tokens: a
// generated plain script of 5,000 lines (500 methods of ten lines each)
// parsed into its module through the Tindle flavour, against the same text
// scanned token by token with the grammar engine's nextToken under the
// same tokenizer settings. Lines per second are reported for both.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSSource.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLParser.h"

namespace {

constexpr int kMethods = 500;
constexpr int kLinesPerMethod = 10;

KSString* script() {
  static KSString* text = [] {
    std::string lines;
    for (int i = 0; i < kMethods; i++) {
      lines += "- method" + std::to_string(i) + ":arg\n";
      lines += "{\n";
      lines += "    int count = 0;\n";
      lines += "    id list = [KSMutableArray array];\n";
      lines += "    while (count < 10) {\n";
      lines += "        [list addObject: arg.name];\n";
      lines += "        count = count + " + std::to_string(i) + ";\n";
      lines += "    }\n";
      lines += "    return list;\n";
      lines += "}\n";
    }
    return KSString::class_()->alloc()->initWithUTF8String(lines.c_str());
  }();
  return text;
}

void countLines(benchmark::State& state) {
  state.counters["lines/s"] =
      benchmark::Counter(double(kMethods) * kLinesPerMethod, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

static void BM_TindleScriptParsed(benchmark::State& state) {
  Tindle* tindle = Tindle::class_()->tindle();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    LXSSource* source = LXSStringSource::class_()
                            ->alloc()
                            ->initWithString_syntacticUnit_scriptFlavor(script(), ks::str<"Module">(), tindle)
                            ->autorelease();
    benchmark::DoNotOptimize(tindle->parseModuleForSource_inScope_useClassName_superClassName(
        source, Tindle::class_()->globalScope(), ks::str<"Generated">(), ks::str<"KSObject">()));
  }
  countLines(state);
}
BENCHMARK(BM_TindleScriptParsed)->Unit(benchmark::kMillisecond);

static void BM_TindleScriptTokens(benchmark::State& state) {
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    VLParser* parser = VLParser::class_()->alloc()->init()->autorelease();
    parser->setString(script());
    uint32_t tokens = 0;
    for (parser->nextToken(); parser->_tokenType != KSEndOfInputToken; parser->nextToken()) tokens++;
    benchmark::DoNotOptimize(tokens);
  }
  countLines(state);
}
BENCHMARK(BM_TindleScriptTokens)->Unit(benchmark::kMillisecond);

TARVO_RATIO("BM_TindleScriptParsed", "BM_TindleScriptTokens");
