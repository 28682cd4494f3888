// Parsers of one grammar on several threads at once, of two classes that
// answer one action with implementations declared to start differently:
// each parser goes by what its own class runs, whichever parser derived
// the first-token sets it starts from.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSString.h"
#include "objects_test_support.h"

namespace parser_thread_test {

namespace {

struct ThreadStartsParser : KSParser {
  KS_CLASS_FACE(ThreadStartsParser)
};
// Answers parseB with its own, which takes "c".
struct ThreadOtherParser : ThreadStartsParser {
  KS_CLASS_FACE(ThreadOtherParser)
};

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

// Each marks what it takes, so that a parser that passed over one where
// it should not answers the word unmarked, by parseAny.
id takeBAsMarked(KSParser* self, SEL) {
  return self->parseTokenEqualTo_mask(S("b"), KSUnquotedStringToken) ? S("B!") : nil;
}
id takeCAsMarked(KSParser* self, SEL) {
  return self->parseTokenEqualTo_mask(S("c"), KSUnquotedStringToken) ? S("C!") : nil;
}
id takeAny(KSParser* self, SEL) { return self->parseUnquotedString(); }

const bool Declared = ks::parser::declareActionStarts({
    {ks::parser::implementation<takeBAsMarked>(), "\"b\""},
    {ks::parser::implementation<takeCAsMarked>(), "\"c\""},
});

}  // namespace

KS_CLASS_DEFINITION(ThreadStartsParser, KSParser);
KS_REGISTER_CLASS(ThreadStartsParser, {ks::method<takeBAsMarked>("parseB"), ks::method<takeAny>("parseAny")});
KS_CLASS_DEFINITION(ThreadOtherParser, ThreadStartsParser);
KS_REGISTER_CLASS(ThreadOtherParser, {ks::method<takeCAsMarked>("parseB")});

namespace {

std::string parsedBy(Class cls, KSDictionary* grammar, const char* input) {
  ks::AutoreleasePool pool;  // the parser goes with it, handing its sets on
  KSParser* p = ks::asClass<KSParser>(cls)->alloc()->initWithGrammar(grammar)->autorelease();
  p->setString(S(input));
  KSString* value = ks::as<KSString>(p->parse(S("T")));
  return value ? value->UTF8String() : "(nil)";
}

TEST(ParserFirstTokensThread, EachParserGoesByItsOwnClassWhoeverDerivedTheSets) {
  ASSERT_TRUE(Declared);
  const struct {
    const char* input;
    const char* byStarts;  // what a ThreadStartsParser answers
    const char* byOther;   // and a ThreadOtherParser
  } cases[] = {
      {"x b", "B!", "b"},  // the other's parseB passes; parseAny takes it
      {"x c", "c", "C!"},
      {"x z", "z", "z"},
  };
  KSDictionary* grammar = nil;
  {
    ks::AutoreleasePool pool;
    grammar = KSParser::class_()->parsedGrammarForString(S("T = \"x\" U; U = parseB | parseAny;"))->retain();
  }
  constexpr int kThreads = 6;
  std::string mismatch[kThreads];
  onThreads(kThreads, [&](int t) {
    for (int round = 0; round < 40; round++) {
      bool other = (t + round) % 2;
      for (const auto& c : cases) {
        Class cls = other ? static_cast<Class>(ThreadOtherParser::class_()) : ThreadStartsParser::class_();
        std::string got = parsedBy(cls, grammar, c.input);
        std::string expected = other ? c.byOther : c.byStarts;
        if (got != expected && mismatch[t].empty())
          mismatch[t] = std::string(other ? "other " : "starts ") + c.input + ": " + got;
      }
    }
  });
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(mismatch[t], "") << "thread " << t;
  grammar->release();
}

}  // namespace

}  // namespace parser_thread_test
