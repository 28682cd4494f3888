// The parser's tokenizer and grammar engine: tokens as the scanner cuts
// them, the parse-error report, grammar texts that are and are not
// grammars, what sequences deliver, backtracking that leaves no trace, and
// the nesting bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace parser_test {

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSParser* newParser(const char* input, KSDictionary* grammar = nil) {
  KSParser* p = KSParser::class_()->alloc()->initWithGrammar(grammar)->autorelease();
  p->setString(S(input));
  return p;
}

// The tokens of input up to the end, as "type:text" (the end not listed).
std::vector<std::string> tokens(KSParser* p) {
  std::vector<std::string> out;
  while (p->peekTokenType() != KSEndOfInputToken) {
    uint32_t type = p->peekTokenType();
    out.push_back(std::to_string(type) + ":" + utf8TextOrNil(p->parseTokenWithMask(0xFF)));
  }
  return out;
}

struct TokenCase {
  const char* input;
  bool integers, floats;
  std::vector<std::string> expected;
};

}  // namespace

TEST(ParserTokens, ScansAsConfigured) {
  const TokenCase cases[] = {
      {"", false, false, {}},
      {" \t\r\n\v\f ", false, false, {}},
      {"// only a comment", false, false, {}},
      {"/* open comment", false, false, {}},
      {"a/b", false, false, {"4:a/b"}},
      {"a - b", false, false, {"4:a", "32:-", "4:b"}},
      {"1.5", true, false, {"8:1", "4:.5"}},
      {"1.5 .5 1. 1e5 12 1e", false, true, {"16:1.5", "16:.5", "16:1.", "16:1e5", "16:12", "16:1", "4:e"}},
      {"12 x", false, false, {"4:12", "4:x"}},
      {"\"a\\tb\" \"q\\\"\" \"\\\\\"", false, false, {"2:a\tb", "2:q\"", "2:\\"}},
      {"\"\\101\\1x\"", false, false, {"2:A\x01x"}},
      {"'a'", false, false, {"32:'", "4:a", "32:'"}},
      {"a /**/b /* x\n**/ // c\nd", false, false, {"4:a", "4:b", "4:d"}},
      {"a/**/b", false, false, {"4:a/", "32:*", "32:*", "4:/b"}},
      {"\x7f", false, false, {"128:\x7f"}},
  };
  for (const TokenCase& c : cases) {
    KSParser* p = newParser(c.input);
    p->setEnableIntegerParsing(c.integers);
    p->setEnableFloatParsing(c.floats);
    EXPECT_EQ(tokens(p), c.expected) << c.input;
    EXPECT_EQ(p->peekTokenType(), uint32_t(KSEndOfInputToken)) << "the end stays the end: " << c.input;
  }
}

TEST(ParserTokens, UnicodeEscapesTakeUpToFourDigits) {
  const std::pair<const char*, std::vector<unichar>> cases[] = {
      {"\"\\U00e9\"", {0xE9}},
      {"\"\\U12x\"", {0x12, 'x'}},
      {"\"\\U263A1\"", {0x263A, '1'}},
  };
  for (const auto& [input, expected] : cases) {
    KSString* s = newParser(input)->parseQuotedString();
    ASSERT_NE(s, nil) << input;
    std::vector<unichar> got(s->length());
    if (!got.empty()) s->getCharacters(got.data());
    EXPECT_EQ(got, expected) << input;
  }
}

TEST(ParserTokens, NonASCIITextKeepsItsCharacters) {
  KSParser* p = newParser("caf\xc3\xa9 \"\xe2\x98\xba\" x");
  EXPECT_EQ(p->peekTokenType(), uint32_t(KSUnquotedStringToken));
  EXPECT_EQ(utf8TextOrNil(p->parseTokenWithMask(0xFF)), "caf");
  EXPECT_EQ(p->peekTokenType(), uint32_t(KSOtherCharacterToken));
  EXPECT_EQ(p->parseTokenWithMask(0xFF)->characterAtIndex(0), 0xE9);
  EXPECT_EQ(utf8TextOrNil(p->parseQuotedString()), "\xe2\x98\xba");
  EXPECT_EQ(utf8TextOrNil(p->parseString()), "x");
}

TEST(ParserTokens, LongerMultiCharacterSeparatorWins) {
  KSParser* p = newParser("a<=>b<=c<d");
  p->setMultipleCharacterSeparators(KSArray::class_()->arrayWithObjects(S("<="), S("<=>")));
  EXPECT_EQ(tokens(p), (std::vector<std::string>{"4:a", "32:<=>", "4:b", "32:<=", "4:c", "32:<", "4:d"}));
  // An empty list takes them all away again.
  p->setMultipleCharacterSeparators(KSArray::class_()->array());
  p->setString(S("a<=b"));
  EXPECT_EQ(tokens(p), (std::vector<std::string>{"4:a", "32:<", "32:=", "4:b"}));
}

TEST(ParserTokens, OneCharacterMultiSeparatorIsRefused) {
  KSParser* p = newParser("");
  Raised r = raisedBy([&] { p->setMultipleCharacterSeparators(KSArray::class_()->arrayWithObjects(S("<="), S("<"))); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_NE(r.reason.find("Separator strings expected to be at least 2 characters in length: <"), std::string::npos)
      << r.reason;
}

TEST(ParserTokens, MasksDecideWhatIsTaken) {
  KSParser* p = newParser("word ; \"q\"");
  EXPECT_EQ(p->peekTokenWithMask(KSQuotedStringToken), nil);
  EXPECT_EQ(p->parseTokenWithMask(KSSeparatorToken), nil);
  EXPECT_EQ(utf8TextOrNil(p->peekTokenWithMask(KSUnquotedStringToken)), "word");
  EXPECT_EQ(utf8TextOrNil(p->parseUnquotedString()), "word");
  EXPECT_EQ(p->parseSeparatorEqualTo(S(",")), nil);
  EXPECT_EQ(p->parseTokenEqualTo_mask(S(";"), KSQuotedStringToken), nil);
  KSString* semicolon = S(";");
  EXPECT_EQ(p->parseTokenEqualTo_mask(semicolon, KSSeparatorToken), semicolon);
  EXPECT_EQ(p->parseNumber(), nil);
  EXPECT_EQ(utf8TextOrNil(p->parseString()), "q");
  EXPECT_EQ(p->parseString(), nil);
  EXPECT_EQ(p->peekTokenType(), uint32_t(KSEndOfInputToken));
}

TEST(ParserTokens, TokenStringsAreUniqued) {
  KSParser* p = newParser("word \"word\" word");
  KSString* a = p->parseString();
  KSString* b = p->parseString();
  KSString* c = p->parseString();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // Empty tokens have no characters to compare.
  KSParser* empty = newParser("\"\" \"\" \"\"");
  KSString* first = empty->parseString();
  EXPECT_EQ(utf8TextOrNil(first), "");
  EXPECT_EQ(empty->parseString(), first);
  EXPECT_NE(empty->parseTokenEqualTo_mask(S(""), 0xFF), nil);
  // In a text with characters past ASCII, a word of ASCII characters is
  // the same string as the same characters quoted, which are 8-bit, short
  // or long, and a quoted string past ASCII is uniqued too.
  std::string longWord(100, 'l');
  KSParser* mixed =
      newParser(("\"\u00e9t\u00e9\" abc \"abc\" \"\u00e9t\u00e9\" " + longWord + " \"" + longWord + "\"").c_str());
  KSString* wide = mixed->parseString();
  KSString* word = mixed->parseString();
  EXPECT_EQ(utf8TextOrNil(word), "abc");
  EXPECT_EQ(mixed->parseString(), word);
  EXPECT_EQ(mixed->parseString(), wide);
  EXPECT_EQ(utf8TextOrNil(wide), "\u00e9t\u00e9");
  KSString* longOne = mixed->parseString();
  EXPECT_EQ(utf8TextOrNil(longOne), longWord);
  EXPECT_EQ(mixed->parseString(), longOne);
  // A string handed out outlives the text and the parser until the pool
  // goes, once and only once (ASan tells).
  KSString* kept = nil;
  {
    ks::AutoreleasePool pool;
    KSParser* q = KSParser::class_()->alloc()->initWithGrammar(nil);
    q->setString(S("kept \"kept\""));
    kept = q->parseString();
    q->setString(S("other"));
    EXPECT_EQ(utf8TextOrNil(kept), "kept");
    EXPECT_EQ(utf8TextOrNil(q->parseString()), "other");
    q->release();
    EXPECT_EQ(utf8TextOrNil(kept), "kept");
    kept->retain();
  }
  EXPECT_EQ(utf8TextOrNil(kept), "kept");
  kept->release();
}

// Token strings are found again by their characters: a string must never
// answer for another token (many distinct words share few places to be
// found), must stay the uniqued one, and must not outlive its text.
TEST(ParserTokens, TokenStringsFoundAgainAreTheRightOnes) {
  auto word = [](int i) {
    std::string w = "w";
    w += std::to_string(i);
    return w;
  };
  std::string words;
  for (int i = 0; i < 1000; i++) words += word(i) + " ";
  KSParser* p = newParser((words + words).c_str());
  std::vector<KSString*> first;
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(utf8TextOrNil(p->peekTokenWithMask(KSUnquotedStringToken)), word(i));
    first.push_back(p->parseUnquotedString());
  }
  for (int i = 0; i < 1000; i++) ASSERT_EQ(p->parseUnquotedString(), first[i]) << i;

  // A second text, holding the word read last, once the first text's
  // strings are gone.
  {
    ks::AutoreleasePool pool;
    p->setString(S("w999 w999"));
  }
  KSString* again = p->parseUnquotedString();
  EXPECT_EQ(utf8TextOrNil(again), "w999");
  EXPECT_EQ(p->parseUnquotedString(), again);

  // A token peeked at is found again by its place in the input; a new text
  // with other characters at that place is read anew.
  p->setString(S("abc def"));
  EXPECT_EQ(utf8TextOrNil(p->peekTokenWithMask(KSUnquotedStringToken)), "abc");
  EXPECT_EQ(utf8TextOrNil(p->peekTokenWithMask(KSUnquotedStringToken)), "abc");
  p->setString(S("xyz def"));
  EXPECT_EQ(utf8TextOrNil(p->peekTokenWithMask(KSUnquotedStringToken)), "xyz");
}

// Short tokens are found again by their bytes read as one or two words:
// tokens that differ in their last byte alone, or in their middle one, at
// every length around one word's and two words', in place in the input
// (the last ending the text) or quoted, each come back as their own
// string, and as the same one when they come again.
TEST(ParserTokens, TokensDifferingInTheirLastByteAreToldApart) {
  std::vector<std::string> words;
  for (size_t n = 1; n <= 20; n++)
    for (char last : {'x', 'y'}) words.push_back(std::string(n - 1, 'a') + last);
  for (size_t n = 3; n <= 20; n++)
    for (char middle : {'x', 'y'}) {
      std::string w(n, 'b');
      w[n / 2] = middle;
      words.push_back(w);
    }
  for (bool quoted : {false, true}) {
    std::string input;
    for (int round = 0; round < 2; round++)
      for (const std::string& w : words) input += (input.empty() ? "" : " ") + (quoted ? "\"" + w + "\"" : w);
    KSParser* p = newParser(input.c_str());
    std::vector<KSString*> first;
    for (int round = 0; round < 2; round++) {
      for (size_t i = 0; i < words.size(); i++) {
        KSString* s = p->parseString();
        ASSERT_EQ(utf8TextOrNil(s), words[i]) << (quoted ? "quoted, " : "") << "round " << round;
        if (round == 0) first.push_back(s);
        else EXPECT_EQ(s, first[i]) << words[i];
      }
    }
    EXPECT_EQ(p->peekTokenType(), uint32_t(KSEndOfInputToken));
  }
}

// Each literal is tried at a token yet to scan and at one scanned already:
// the two are compared along different roads.
TEST(ParserTokens, LiteralsMatchOnlyEqualTokens) {
  struct Case {
    const char* input;
    KSString* literal;
    uint32_t mask;
    bool taken;
  };
  KSString* mutableWord = KSMutableString::class_()->stringWithString(S("while"));
  const Case cases[] = {
      {"while", S("while"), 0xFF, true},
      {"while", S("whil"), 0xFF, false},
      {"whil", S("while"), 0xFF, false},
      {"while", S("whilf"), 0xFF, false},
      {"while", mutableWord, 0xFF, true},
      {"while", ks::str<"while">(), 0xFF, true},
      {"while", ks::str<"whilf">(), 0xFF, false},
      {"while", ks::str<"whiles">(), 0xFF, false},
      {"while", ks::str<"while">(), KSSeparatorToken, false},
      {"\"while\"", ks::str<"while">(), 0xFF, true},
      {"\"while\"", S("while"), KSUnquotedStringToken, false},
      {"\"whilf\"", ks::str<"while">(), 0xFF, false},
      {"aVeryLongNameOfAVariable", S("aVeryLongNameOfAVariable"), 0xFF, true},
      {"aVeryLongNameOfAVariable", S("aVeryLongNameOfAVariablf"), 0xFF, false},
      {"aVeryLongNameOfAVariable", ks::str<"aVeryLongNameOfAVariable">(), 0xFF, true},
      {"aVeryLongNameOfAVariable", ks::str<"aVeryLongNameOfAVariablf">(), 0xFF, false},
      {"sixteenBytesLong", ks::str<"sixteenBytesLonh">(), 0xFF, false},
      {"sixteenBytesLong", ks::str<"sixteenBytesLong">(), 0xFF, true},
      {"\"caf\u00e9\"", S("caf\u00e9"), 0xFF, true},
      {"\"caf\u00e9\"", S("cafe"), 0xFF, false},
      {"\"cafe\"", S("caf\u00e9"), 0xFF, false},
      {"\u00e9t\u00e9", S("\u00e9t\u00e9"), 0xFF, false},
      {"\u00e9t\u00e9 while", ks::str<"while">(), 0xFF, false},
  };
  for (const Case& c : cases) {
    for (bool scanned : {false, true}) {
      KSParser* p = newParser(c.input);
      if (scanned) p->peekTokenType();
      EXPECT_EQ(p->parseTokenEqualTo_mask(c.literal, c.mask) != nil, c.taken)
          << c.input << " " << utf8TextOrNil(c.literal) << (scanned ? " scanned" : "");
      EXPECT_EQ(p->peekTokenType() == KSEndOfInputToken, c.taken) << c.input << (scanned ? " scanned" : "");
    }
  }
}

// A separator named by a constant is read in place, any other string is
// asked for its characters; both are compared with 8-bit and 16-bit input.
// The string a peek answered takes its own token and no other: not the
// next token, not the same characters at another place after new text.
TEST(ParserTokens, APeekedStringTakesOnlyItsOwnToken) {
  KSParser* p = newParser("ab cd abc ab");
  KSString* peeked = p->peekTokenWithMask(KSUnquotedStringToken);
  EXPECT_EQ(p->parseTokenEqualTo_mask(peeked, KSSeparatorToken), nil);
  EXPECT_EQ(p->parseTokenEqualTo_mask(peeked, KSUnquotedStringToken), peeked);
  EXPECT_EQ(p->parseTokenEqualTo_mask(peeked, KSUnquotedStringToken), nil) << "cd";
  EXPECT_EQ(utf8TextOrNil(p->parseUnquotedString()), "cd");
  EXPECT_EQ(p->parseTokenEqualTo_mask(peeked, KSUnquotedStringToken), nil) << "abc";
  EXPECT_EQ(utf8TextOrNil(p->parseUnquotedString()), "abc");
  EXPECT_EQ(p->parseTokenEqualTo_mask(peeked, KSUnquotedStringToken), peeked) << "the same characters again";
  p->setString(S("cd"));
  EXPECT_EQ(p->parseTokenEqualTo_mask(peeked, KSUnquotedStringToken), nil);
}

TEST(ParserTokens, SeparatorsMatchOnlyEqualTokens) {
  KSString* mutableSeparator = KSMutableString::class_()->stringWithString(S("<="));
  const struct {
    const char* input;  // a word, then the separator tried
    KSString* separator;
    bool taken;
    const char* next;  // the token after, the separator taken or not
  } cases[] = {
      {"a <= b", ks::str<"<=">(), true, "b"},   {"a <= b", ks::str<"<">(), false, "<="},
      {"a <= b", ks::str<"<=>">(), false, "<="}, {"a <= b", ks::str<"=<">(), false, "<="},
      {"a <= b", ks::str<"<<">(), false, "<="},    {"\u00e9 <= b", ks::str<"<<">(), false, "<="},
      {"a <= b", S("<="), true, "b"},           {"a <= b", mutableSeparator, true, "b"},
      {"a <= b", S("<"), false, "<="},          {"a b", ks::str<"b">(), false, "b"},
      {"\u00e9 <= b", ks::str<"<=">(), true, "b"}, {"\u00e9 <= b", ks::str<"=<">(), false, "<="},
      {"\u00e9 <= b", S("<="), true, "b"},     {"\u00e9 < b", ks::str<"<=">(), false, "<"},
  };
  // Tried at the separator yet to scan and at it scanned already, which
  // are compared along different roads.
  for (const auto& c : cases) {
    for (bool scanned : {false, true}) {
      KSParser* p = newParser("");
      p->setMultipleCharacterSeparators(KSArray::class_()->arrayWithObjects(S("<="), S("<=>")));
      p->setString(S(c.input));
      ASSERT_NE(p->parseTokenWithMask(0xFF), nil) << c.input;
      if (scanned) p->peekTokenType();
      KSString* taken = p->parseSeparatorEqualTo(c.separator);
      EXPECT_EQ(taken, c.taken ? c.separator : nil) << c.input << " " << utf8TextOrNil(c.separator) << (scanned ? " scanned" : "");
      EXPECT_EQ(utf8TextOrNil(p->parseTokenWithMask(0xFF)), c.next) << c.input << " " << utf8TextOrNil(c.separator);
    }
  }
}

namespace {

struct PeekingParser : KSParser {
  KS_CLASS_FACE(PeekingParser)
};

KSString* nothingPeeked(KSParser*, SEL, uint32_t) { return nil; }

// What pendingToken answers, as "kind" or "bytes:text".
std::string pending(KSParser* p, uint32_t mask) {
  const char* bytes = nullptr;
  uint32_t count = 0;
  switch (ks::parser::pendingToken(p, mask, &bytes, &count)) {
    case ks::parser::Pending::unknown: return "unknown";
    case ks::parser::Pending::otherType: return "otherType";
    case ks::parser::Pending::bytes: return "bytes:" + std::string(bytes, count);
  }
  return "?";
}

}  // namespace

KS_CLASS_DEFINITION(PeekingParser, KSParser);
KS_REGISTER_CLASS(PeekingParser, {});

// The pending token read in place answers what peekTokenWithMask: would,
// scanning it first; not for 16-bit text, and not for a parser whose class
// peeks otherwise, which is then to be sent peekTokenWithMask: itself.
TEST(ParserTokens, PendingTokenIsWhatAPeekWouldAnswer) {
  KSParser* p = newParser("word ;");
  EXPECT_EQ(pending(p, KSSeparatorToken), "otherType");
  EXPECT_EQ(pending(p, KSUnquotedStringToken), "bytes:word");
  EXPECT_EQ(utf8TextOrNil(p->parseUnquotedString()), "word");
  EXPECT_EQ(pending(p, KSSeparatorToken), "bytes:;");
  EXPECT_EQ(pending(newParser("\xc3\xa9t\xc3\xa9 ;"), 0xFF), "unknown");

  KSParser* q = PeekingParser::class_()->alloc()->initWithGrammar(nil)->autorelease();
  q->setString(S("word ;"));
  EXPECT_EQ(pending(q, KSUnquotedStringToken), "bytes:word");
  obrt_method_list* peeking = ks::makeMethodList({ks::method<nothingPeeked>("peekTokenWithMask:")});
  class_addMethods(PeekingParser::class_(), peeking);
  EXPECT_EQ(utf8TextOrNil(q->parseUnquotedString()), "word");
  EXPECT_EQ(pending(q, KSSeparatorToken), "unknown");
  EXPECT_FALSE(q->_tokenBufferReady) << "nothing is scanned for a peek that is not the engine's";
  class_removeMethods(PeekingParser::class_(), peeking);
  free(peeking);
  EXPECT_EQ(pending(q, KSSeparatorToken), "bytes:;");
}

TEST(ParserTokens, DataTokens) {
  struct Case {
    const char* input;
    const char* bytes;  // hex of the result, or nullptr when it fails
    const char* report;
  } cases[] = {
      {"<>", "", nullptr},
      {"<0aFF 10203040>", "0aff10203040", nullptr},
      {"<abc>", nullptr, "Data representation should always contain an even number of hex digits: 'abc'"},
      {"<0G>", nullptr, "Incorrect hex digit: g"},
      {"<00", nullptr, "Separator '>' expected"},
  };
  for (const Case& c : cases) {
    KSParser* p = newParser(c.input);
    KSMutableData* data = nil;
    Raised r = raisedBy([&] { data = p->parseData(); });
    if (c.bytes) {
      ASSERT_EQ(r.name, "") << c.input << r.reason;
      std::string hex;
      for (uint32_t i = 0; i < data->length(); i++) {
        char two[3];
        snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(data->bytes())[i]);
        hex += two;
      }
      EXPECT_EQ(hex, c.bytes) << c.input;
    } else {
      EXPECT_EQ(r.name, "KSParseErrorException") << c.input;
      EXPECT_NE(r.reason.find(c.report), std::string::npos) << r.reason;
    }
  }
  EXPECT_EQ(newParser("x")->parseData(), nil);
}

TEST(ParserErrors, ReportNamesLineUnitsAndToken) {
  KSParser* p = newParser("// a comment\n  \"open");
  Raised r = raisedBy([&] { p->peekTokenType(); });
  EXPECT_EQ(r.name, "KSParseErrorException");
  EXPECT_EQ(r.reason, "*** Unterminated string constant;\nParse error line 2 (position 20) for units: ();\nNext token is 'open'");

  p = newParser("/* one\ntwo */ a b");
  p->parseString();
  r = raisedBy([&] { p->expectEndOfInput(); });
  EXPECT_EQ(r.reason, "*** End of input expected;\nParse error line 2 (position 17) for units: ();\nNext token is 'b'");
  r = raisedBy([&] { p->expectSeparatorEqualTo(S(";")); });
  EXPECT_NE(r.reason.find("*** Separator ';' expected;"), std::string::npos);
  r = raisedBy([&] { p->expectTokenEqualTo_mask(S("c"), KSUnquotedStringToken); });
  EXPECT_NE(r.reason.find("*** Token 'c' expected;"), std::string::npos);
  EXPECT_EQ(p->expectTokenEqualTo_mask(S("b"), KSUnquotedStringToken)->length(), 1u);
}

// ---- Grammars

TEST(ParserGrammar, TextsThatAreNotGrammars) {
  const std::pair<const char*, const char*> cases[] = {
      {"a = b; c = d", "Separator ';' expected"},  // the last rule without its semicolon
      {"a = b | c || d;", "Separator ';' expected"},  // bars of both kinds in one body
      {"a = b || c | d;", "Separator ';' expected"},
      {"a = ;", "MetaSyntaxSequence expected"},
      {"a = b; = b;", "End of input expected"},
  };
  for (const auto& [grammarText, report] : cases) {
    // clang 14 cannot capture a structured binding.
    Raised r = raisedBy([&, text = grammarText] { KSParser::class_()->parsedGrammarForString(S(text)); });
    EXPECT_EQ(r.name, "KSParseErrorException") << grammarText;
    EXPECT_NE(r.reason.find(report), std::string::npos) << grammarText << ": " << r.reason;
  }
}

TEST(ParserGrammar, RulesAndTheirDescriptions) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(
      S("String = parseString; xObject = Dictionary | Array | Data | String;\n"
        "Pair = \"(\" String \")\"; Sum = String \"+\" String; B = A || C; R = < \"-\" String >; String = other;"));
  EXPECT_EQ(utf8TextOrNil(ks::rootFace(g->objectForKey(S("String")))->description()), "other");
  EXPECT_EQ(utf8TextOrNil(ks::rootFace(g->objectForKey(S("xObject")))->description()), "Dictionary | Array | Data | String");
  EXPECT_EQ(utf8TextOrNil(ks::rootFace(g->objectForKey(S("Pair")))->description()), "[1] \"(\" String \")\"");
  EXPECT_EQ(utf8TextOrNil(ks::rootFace(g->objectForKey(S("Sum")))->description()), "String \"+\" String");
  EXPECT_EQ(utf8TextOrNil(ks::rootFace(g->objectForKey(S("B")))->description()), "A || C");
  EXPECT_EQ(utf8TextOrNil(ks::rootFace(g->objectForKey(S("R")))->description()), "< [1] \"-\" String >");
}

TEST(ParserGrammar, SequencesDeliverTheirValues) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(
      S("W = parseString; Pair = \"(\" W \")\"; Sum = W \"+\" W; R = < \"-\" W >;"));
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(newParser("( a )", g)->expect(S("Pair")))), "a");

  KSArray* sum = ks::as<KSArray>(newParser("a + b", g)->expect(S("Sum")));
  ASSERT_EQ(sum->count(), 3u);
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(sum->objectAtIndex(1))), "+");

  KSArray* repeated = ks::as<KSArray>(newParser("- a - b", g)->expect(S("R")));
  ASSERT_EQ(repeated->count(), 2u);
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(repeated->objectAtIndex(1))), "b");

  // A sequence missing a later element names it; a first element missing
  // makes the unit absent.
  Raised r = raisedBy([&] { newParser("( a", g)->expect(S("Pair")); });
  EXPECT_NE(r.reason.find("In sequence (\"(\", W, \")\"), \")\" expected"), std::string::npos) << r.reason;
  EXPECT_EQ(newParser("a", g)->parse(S("Pair")), nil);
  r = raisedBy([&] { newParser("a", g)->expect(S("Pair")); });
  EXPECT_NE(r.reason.find("*** Pair expected;"), std::string::npos) << r.reason;
  EXPECT_NE(r.reason.find("for units: (Pair)"), std::string::npos) << r.reason;
}

TEST(ParserGrammar, FailedBacktrackingAlternativeLeavesNoTrace) {
  // The first alternative reads "a", a newline, "b" and then fails in the
  // middle of its sequence; the second must start at "a" on line 1.
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(
      S("W = parseString; Long = W W \"!\"; Short = W; Either = Long || Short;"));
  KSParser* p = newParser("a\n\"b\" c", g);
  uint32_t depth = p->_parseStackCount;
  id value = p->parse(S("Either"));
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(value)), "a");
  EXPECT_EQ(p->_parseStackCount, depth);
  EXPECT_EQ(utf8TextOrNil(p->parseString()), "b");
  EXPECT_EQ(p->_inputLine, 2u);

  // With only failing alternatives the state is where it started.
  g = KSParser::class_()->parsedGrammarForString(S("W = parseString; L = W \"!\"; M = W \"?\"; Both = L || M;"));
  p = newParser("\"q\"\nz", g);
  p->peekTokenType();
  EXPECT_EQ(p->parse(S("Both")), nil);
  EXPECT_EQ(p->_parseStackCount, 0u);
  EXPECT_EQ(p->_inputLine, 1u);
  EXPECT_EQ(utf8TextOrNil(p->parseQuotedString()), "q");
}

TEST(ParserGrammar, SuitesWithAndWithoutTrailingSeparator) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(S("W = parseUnquotedString;"));
  for (const char* input : {"a, b", "a, b,"}) {
    KSArray* list = newParser(input, g)->parseSuite_separator_allowOmitLastSeparator(S("W"), S(","), YES);
    EXPECT_EQ(list->count(), 2u) << input;
  }
  EXPECT_EQ(newParser("a, b,", g)->parseSuite_separator_allowOmitLastSeparator(S("W"), S(","), NO)->count(), 2u);
  Raised r = raisedBy([&] { newParser("a, b", g)->parseSuite_separator_allowOmitLastSeparator(S("W"), S(","), NO); });
  EXPECT_NE(r.reason.find("Separator ',' expected"), std::string::npos) << r.reason;
  EXPECT_EQ(newParser("", g)->parseSuite_separator_allowOmitLastSeparator(S("W"), S(","), YES)->count(), 0u);
}

TEST(ParserGrammar, UnknownUnitIsLoggedAndAbsent) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(S("A = noSuchAction;"));
  LogCapture log;
  EXPECT_EQ(newParser("x", g)->parse(S("A")), nil);
  EXPECT_EQ(log.count("*** Unimplemented Obrt selector 'noSuchAction'; Could be a misspelled unit name"), 1u);
}

// A unit is found by its name's text whichever string names it, and a
// mutable name that changes names the new unit.
TEST(ParserGrammar, UnitsAreFoundByTheirNamesText) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(S("A = \"a\"; B = \"b\"; W = parseString;"));
  KSParser* p = newParser("a b a c", g);
  KSMutableString* name = KSMutableString::class_()->stringWithString(S("A"));
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(name))), "a");
  name->setString(S("B"));
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(name))), "b");
  EXPECT_EQ(p->parse(name), nil);
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(S("A")))), "a");
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(S("W")))), "c");
}

// The stack names the units of the calls still running only: an error
// takes off the units it leaves, whose names their callers may let go, so
// the next report names its own units alone.
TEST(ParserGrammar, AnErrorTakesOffTheUnitsItLeaves) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(S("W = parseUnquotedString; Pair = \"(\" W \")\";"));
  KSParser* p = newParser("( a ( b", g);
  {
    ks::AutoreleasePool pool;
    EXPECT_EQ(raisedBy([&] { p->expect(S("Pair")); }).name, "KSParseErrorException");
  }
  EXPECT_EQ(p->_parseStackCount, 0u);
  Raised r = raisedBy([&] { p->expect(S("Pair")); });
  EXPECT_NE(r.reason.find("for units: (Pair)"), std::string::npos) << r.reason;
}

TEST(ParserGrammar, NestingIsBounded) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(S("N = \"(\" N \")\" || \"x\";  M = \"(\" M \")\" | \"x\";"));
  std::string shallow = std::string(100, '(') + "x" + std::string(100, ')');
  EXPECT_NE(newParser(shallow.c_str(), g)->parse(S("M")), nil);
  std::string deep = std::string(100000, '(') + "x" + std::string(100000, ')');
  Raised r = raisedBy([&] { newParser(deep.c_str(), g)->parse(S("M")); });
  EXPECT_EQ(r.name, "KSParseErrorException");
  EXPECT_NE(r.reason.find("Units nested deeper than 512"), std::string::npos);
  // Inside backtracking the bound is a failure like any other.
  EXPECT_EQ(newParser(deep.c_str(), g)->parse(S("N")), nil);
}

// A rule that only names another unit is parsed as that unit, with both
// names on the stack while it runs: a report from inside names the whole
// chain, a chain that names itself ends at the nesting bound, and every
// name is off the stack once the parse is over, raised out of or not.
TEST(ParserGrammar, ARuleThatNamesAUnitIsThatUnitsParse) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(
      S("Outer = Middle; Middle = Inner; Inner = \"(\" W \")\"; W = parseString; Loop = Again; Again = Loop;"
        "Lost = Gone; Gone = noSuchActionHere;"));
  KSParser* p = newParser("( a ) ( b", g);
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->expect(S("Outer")))), "a");
  EXPECT_EQ(p->_parseStackCount, 0u);
  Raised r = raisedBy([&] { p->expect(S("Outer")); });
  EXPECT_NE(r.reason.find("for units: (Outer, Middle, Inner)"), std::string::npos) << r.reason;
  EXPECT_EQ(p->_parseStackCount, 0u);

  // Parsed again, each chain goes on to the units it names, and only those,
  // where two chains meet at one unit and one chain is a part of another.
  KSDictionary* chains = KSParser::class_()->parsedGrammarForString(
      S("Outer = Middle; Middle = Inner; Inner = \"(\" W \")\"; Side = Inner; Brace = \"{\" W \"}\"; W = parseString;"
        "Braced = Brace;"));
  const struct {
    const char* unit;
    const char* value;
    const char* units;
  } cases[] = {
      {"Outer", "a", "(Outer, Middle, Inner)"}, {"Side", "b", "(Side, Inner)"},
      {"Middle", "c", "(Middle, Inner)"},      {"Braced", "d", "(Braced, Brace)"},
  };
  p = newParser("( a ) ( b ) ( c ) { d } ( a ) ( b ) ( c ) { d }", chains);
  for (int round = 0; round < 2; round++) {
    for (const auto& c : cases) {
      EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->expect(S(c.unit)))), c.value) << c.unit << " in round " << round;
    }
  }
  // A report from inside a chain met before names that chain.
  for (const auto& c : cases) {
    std::string input = std::string("( a ) ( b ) ( c ) { d } ") + (c.value[0] == 'd' ? "{ d" : "( a");
    KSParser* q = newParser(input.c_str(), chains);
    for (const auto& d : cases) q->expect(S(d.unit));
    r = raisedBy([&] { q->expect(S(c.unit)); });
    EXPECT_NE(r.reason.find(std::string("for units: ") + c.units), std::string::npos) << c.unit << ": " << r.reason;
  }

  // A chain to an action kept from the parse before names both units too
  // (kept by the name's address: the same name each time).
  KSDictionary* data = KSParser::class_()->parsedGrammarForString(S("Data = parseData;"));
  KSParser* d = newParser("< 0a > < 0b > < 0g >", data);
  KSString* dataUnit = S("Data");
  for (int i = 0; i < 2; i++) EXPECT_NE(d->expect(dataUnit), nil) << i;
  r = raisedBy([&] { d->expect(dataUnit); });
  EXPECT_NE(r.reason.find("for units: (Data, parseData)"), std::string::npos) << r.reason;
  EXPECT_EQ(d->_parseStackCount, 0u);

  r = raisedBy([&] { newParser("x", g)->parse(S("Loop")); });
  EXPECT_NE(r.reason.find("Units nested deeper than 512"), std::string::npos) << r.reason;

  LogCapture log;
  p = newParser("x", g);
  EXPECT_EQ(p->parse(S("Lost")), nil);
  EXPECT_EQ(log.count("*** Unimplemented Obrt selector 'noSuchActionHere'; Could be a misspelled unit name"), 1u);
  EXPECT_EQ(p->_parseStackCount, 0u);
}

namespace {

struct UnitWatchingParser : KSParser {
  KS_CLASS_FACE(UnitWatchingParser)
};

std::vector<std::string> watchedUnits;

id watchingParse(KSParser* self, SEL cmd, KSString* unit) {
  watchedUnits.push_back(utf8TextOrNil(unit));
  return ks::sendSuper<id>(&UnitWatchingParser::_obrt_class, self, cmd, unit);
}

// Where set, parseWatchOn puts these methods in place; it answers nil.
obrt_method_list* methodsToPutInPlace = nullptr;
id watchOn(KSParser*, SEL) {
  if (methodsToPutInPlace) class_addMethods(UnitWatchingParser::class_(), methodsToPutInPlace);
  return nil;
}

}  // namespace

KS_CLASS_DEFINITION(UnitWatchingParser, KSParser);
KS_REGISTER_CLASS(UnitWatchingParser, {ks::method<watchOn>("parseWatchOn")});

// The engine parses the unit names inside rules without a send while
// parse: is its own; a parse: put in its place later, on the very parser
// that already parsed, sees every unit from then on, and taking it away
// again leaves the engine's.
TEST(ParserGrammar, AParseMethodPutInPlaceSeesTheUnitsInsideRules) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(S("W = parseString; Pair = \"(\" W \")\";"));
  KSParser* p = UnitWatchingParser::class_()->alloc()->initWithGrammar(g)->autorelease();
  p->setString(S("( a ) ( b ) ( c )"));
  watchedUnits.clear();
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->expect(S("Pair")))), "a");
  EXPECT_EQ(watchedUnits, std::vector<std::string>{});

  obrt_method_list* watching = ks::makeMethodList({ks::method<watchingParse>("parse:")});
  class_addMethods(UnitWatchingParser::class_(), watching);
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->expect(S("Pair")))), "b");
  EXPECT_EQ(watchedUnits, (std::vector<std::string>{"Pair", "W", "parseString"}));

  class_removeMethods(UnitWatchingParser::class_(), watching);
  free(watching);
  watchedUnits.clear();
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->expect(S("Pair")))), "c");
  EXPECT_EQ(watchedUnits, std::vector<std::string>{});
}

// Put in place while a choice is being made, by an alternative tried
// first, a parse: sees the alternatives after it, though the engine had
// gone to them without a send before.
TEST(ParserGrammar, AParseMethodPutInPlaceInsideAChoiceSeesTheAlternativesAfter) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(S("W = parseString; C = parseWatchOn | W;"));
  KSParser* p = UnitWatchingParser::class_()->alloc()->initWithGrammar(g)->autorelease();
  p->setString(S("a b"));
  watchedUnits.clear();
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->expect(S("C")))), "a");
  EXPECT_EQ(watchedUnits, std::vector<std::string>{});

  obrt_method_list* watching = ks::makeMethodList({ks::method<watchingParse>("parse:")});
  methodsToPutInPlace = watching;
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->expect(S("C")))), "b");
  methodsToPutInPlace = nullptr;
  EXPECT_EQ(watchedUnits, (std::vector<std::string>{"W", "parseString"}));
  class_removeMethods(UnitWatchingParser::class_(), watching);
  free(watching);
}

namespace {

// Actions with declared starts: parseA takes "a" and parseB "b"; parseOpt
// takes "o" or nothing, answering a marker either way; parseAny is not
// declared and takes any word. Each notes that it was asked.
struct StartsParser : KSParser {
  KS_CLASS_FACE(StartsParser)
};
struct StartsSubparser : StartsParser {
  KS_CLASS_FACE(StartsSubparser)
};

std::vector<std::string> asked;

id takeA(KSParser* self, SEL) {
  asked.push_back("A");
  return self->parseTokenEqualTo_mask(S("a"), KSUnquotedStringToken);
}
id takeB(KSParser* self, SEL) {
  asked.push_back("B");
  return self->parseTokenEqualTo_mask(S("b"), KSUnquotedStringToken);
}
id takeOpt(KSParser* self, SEL) {
  asked.push_back("O");
  self->parseTokenEqualTo_mask(S("o"), KSUnquotedStringToken);
  return S("opt");
}
id takeAny(KSParser* self, SEL) {
  asked.push_back("Any");
  return self->parseUnquotedString();
}
// Declares nothing, takes a word and answers nil all the same.
id takeSkip(KSParser* self, SEL) {
  asked.push_back("Skip");
  self->parseUnquotedString();
  return nil;
}
id takeAb(KSParser* self, SEL) {
  asked.push_back("Ab");
  return self->parseTokenEqualTo_mask(S("ab"), KSUnquotedStringToken);
}
// Words told apart by their middle bytes alone, or their last ones.
id takeAxb(KSParser* self, SEL) {
  asked.push_back("Axb");
  return self->parseTokenEqualTo_mask(S("axb"), KSUnquotedStringToken);
}
id takeLong(KSParser* self, SEL) {
  asked.push_back("Long");
  return self->parseTokenEqualTo_mask(S("abcdefghijkl"), KSUnquotedStringToken);
}
// What takes the place of parseB: "c" instead.
id takeC(KSParser* self, SEL) {
  asked.push_back("C");
  return self->parseTokenEqualTo_mask(S("c"), KSUnquotedStringToken);
}
// Changes the runtime's methods (as a class loaded meanwhile would), then
// parses Quiet, whose alternatives are judged again, and answers nil.
id takeChange(KSParser* self, SEL) {
  asked.push_back("Change");
  obrt_method_list* added = ks::makeMethodList({ks::method<takeC>("parseC")});
  class_addMethods(StartsSubparser::class_(), added);
  class_removeMethods(StartsSubparser::class_(), added);
  free(added);
  self->parse(S("Quiet"));
  return nil;
}
// Declared only by the test that sees its declaration come.
id takeLate(KSParser* self, SEL) {
  asked.push_back("Late");
  return self->parseTokenEqualTo_mask(S("l"), KSUnquotedStringToken);
}
// A literal method that also takes the literal's upper case.
KSString* caseBlindLiteral(KSParser* self, SEL cmd, KSString* literal, uint32_t mask) {
  if (KSString* taken = ks::sendSuper<KSString*>(&StartsSubparser::_obrt_class, self, cmd, literal, mask)) return taken;
  return ks::sendSuper<KSString*>(&StartsSubparser::_obrt_class, self, cmd, literal->uppercaseString(), mask)
             ? literal
             : nil;
}

const bool DeclaredStarts = ks::parser::declareActionStarts({
    {ks::parser::implementation<takeA>(), "\"a\""},
    {ks::parser::implementation<takeB>(), "\"b\""},
    {ks::parser::implementation<takeOpt>(), "\"o\" | @empty"},
    {ks::parser::implementation<takeAb>(), "\"ab\""},
    {ks::parser::implementation<takeAxb>(), "\"axb\""},
    {ks::parser::implementation<takeLong>(), "\"abcdefghijkl\""},
});

}  // namespace

KS_CLASS_DEFINITION(StartsParser, KSParser);
KS_REGISTER_CLASS(StartsParser, {ks::method<takeA>("parseA"), ks::method<takeB>("parseB"),
                                 ks::method<takeOpt>("parseOpt"), ks::method<takeAny>("parseAny"),
                                 ks::method<takeSkip>("parseSkip"), ks::method<takeAb>("parseAb"),
                                 ks::method<takeChange>("parseChange"), ks::method<takeLate>("parseLate"),
                                 ks::method<takeAxb>("parseAxb"), ks::method<takeLong>("parseLong")});
KS_CLASS_DEFINITION(StartsSubparser, StartsParser);
KS_REGISTER_CLASS(StartsSubparser, {});

namespace {

struct StartCase {
  const char* unit;
  const char* input;
  std::string value;  // "(nil)" when the unit does not match
  std::vector<std::string> asked;
};

std::string parsedBy(Class cls, KSDictionary* grammar, const char* unit, const char* input) {
  KSParser* p = ks::asClass<KSParser>(cls)->alloc()->initWithGrammar(grammar)->autorelease();
  p->setString(S(input));
  asked.clear();
  id value = nil;
  // After "x", a unit that matches nothing leaves the sequence to raise.
  if (!raisedBy([&] { value = p->parse(S(unit)); }).name.empty()) return "(nil)";
  if (ks::rootFace(value)->isKindOfClass(KSArray::class_()))
    return utf8TextOrNil(ks::as<KSArray>(value)->componentsJoinedByString(S(" ")));
  return utf8TextOrNil(ks::as<KSString>(value));
}

KSDictionary* startsGrammar() {
  return KSParser::class_()->parsedGrammarForString(
      S("T = \"x\" U; U = parseA | parseB | parseAny; "
        "O = \"x\" V; V = parseOpt parseA | parseB; "
        "L = \"x\" W; W = \"(\" parseA | parseB | Inner; Inner = parseA | \"y\";"
        "S = \"x\" R; R = parseSkip | parseA | parseAb | parseB;"
        "P = \"x\" Q; Q = parseAb | parseA | parseB;"
        "M = \"x\" N; N = parseAxb | parseLong | parseB;"));
}

}  // namespace

// An alternative whose first tokens are known is asked only when the next
// token is one of them; one with nothing declared always is. An
// alternative that may take no token is asked whatever comes, and a quote
// next, whose scan might raise, is left to the first alternative to scan.
TEST(ParserGrammar, AlternativesAreAskedOnlyAtTheirFirstTokens) {
  ASSERT_TRUE(DeclaredStarts);
  KSDictionary* g = startsGrammar();
  const StartCase cases[] = {
      {"T", "x a", "a", {"A"}},
      {"T", "x b", "b", {"B"}},
      {"T", "x z", "z", {"Any"}},
      {"T", "x ,", "(nil)", {"Any"}},
      {"T", "x \"q\"", "(nil)", {"A", "Any"}},
      {"T", "x /* c */ // d\n \"q\"", "(nil)", {"A", "Any"}},
      // A token of 16-bit characters is not told by the index: after A
      // scanned it, each alternative is asked.
      {"T", "x \"\u00e9\"", "(nil)", {"A", "B", "Any"}},
      {"T", "x /* \u00e9 */ \"q\"", "(nil)", {"A", "Any"}},
      {"T", "x /* c", "(nil)", {"Any"}},
      {"O", "x o a", "opt a", {"O", "A"}},
      {"O", "x a", "opt a", {"O", "A"}},
      {"O", "x b", "b", {"B"}},
      {"L", "x b", "b", {"B"}},
      {"L", "x a", "a", {"A"}},
      {"L", "x y", "y", {}},
      {"L", "x z", "(nil)", {}},
      // An alternative tried may have moved the next token on: those
      // after it are judged by the token it left.
      {"S", "x z b", "b", {"Skip", "B"}},
      {"S", "x z ab", "ab", {"Skip", "Ab"}},
      {"S", "x z a", "a", {"Skip", "A"}},
      {"S", "x z z", "(nil)", {"Skip"}},
      // A longer literal with the same first byte is not the token's
      // when the token is that byte alone, nor is the byte alone a
      // longer token's.
      {"P", "x a", "a", {"A"}},
      {"P", "x ab", "ab", {"Ab"}},
      {"P", "x abc", "(nil)", {}},
      // Nor is a word of a literal's length and first and last bytes.
      {"M", "x axb", "axb", {"Axb"}},
      {"M", "x ayb", "(nil)", {}},
      {"M", "x abcdefghijkl", "abcdefghijkl", {"Long"}},
      {"M", "x abcdXfghijkl", "(nil)", {}},
      {"M", "x abcdefghiXkl", "(nil)", {}},
      {"M", "x axbb", "(nil)", {}},
  };
  for (const StartCase& c : cases) {
    ks::AutoreleasePool pool;
    EXPECT_EQ(parsedBy(StartsParser::class_(), g, c.unit, c.input), c.value) << c.input;
    EXPECT_EQ(asked, c.asked) << c.input;
  }
}

// A declared start holds for the implementation it was declared for: one
// put in its place at run time, on the very parser that already passed
// over it, or by a subclass, is asked again, and so is everything once the
// class runs a token method of another implementation. The action run is
// the one put in place too, though the engine had kept the one it ran
// before (parseB runs twice first, so that what it kept is used once).
TEST(ParserGrammar, AStartIsBelievedOnlyForItsImplementation) {
  ASSERT_TRUE(DeclaredStarts);
  ks::AutoreleasePool pool;
  KSDictionary* g =
      KSParser::class_()->parsedGrammarForString(S("T = \"x\" U; U = parseA | parseB; Y = \"x\" \"a\" | parseB;"));
  KSParser* p = StartsParser::class_()->alloc()->initWithGrammar(g)->autorelease();
  p->setString(S("x b x b x c x c"));
  for (int i = 0; i < 2; i++) {
    asked.clear();
    EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(S("T")))), "b");
    EXPECT_EQ(asked, std::vector<std::string>{"B"});
  }

  obrt_method_list* replacing = ks::makeMethodList({ks::method<takeC>("parseB")});
  class_addMethods(StartsParser::class_(), replacing);
  asked.clear();
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(S("T")))), "c");
  EXPECT_EQ(asked, (std::vector<std::string>{"C"}));
  class_removeMethods(StartsParser::class_(), replacing);
  free(replacing);
  asked.clear();
  EXPECT_EQ(p->parse(S("U")), nil);  // at "x"
  EXPECT_EQ(asked, std::vector<std::string>{});

  obrt_method_list* overriding = ks::makeMethodList({ks::method<takeC>("parseB")});
  class_addMethods(StartsSubparser::class_(), overriding);
  EXPECT_EQ(parsedBy(StartsSubparser::class_(), g, "T", "x c"), "c");
  EXPECT_EQ(asked, (std::vector<std::string>{"C"}));
  class_removeMethods(StartsSubparser::class_(), overriding);
  free(overriding);

  obrt_method_list* caseBlind = ks::makeMethodList({ks::method<caseBlindLiteral>("parseTokenEqualTo:mask:")});
  class_addMethods(StartsSubparser::class_(), caseBlind);
  EXPECT_EQ(parsedBy(StartsSubparser::class_(), g, "T", "x B"), "b");
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(parsedBy(StartsSubparser::class_(), g, "Y", "X A"), "x a");  // the grammar's own literals too
  class_removeMethods(StartsSubparser::class_(), caseBlind);
  free(caseBlind);
  EXPECT_EQ(parsedBy(StartsSubparser::class_(), g, "U", "B"), "(nil)");
  EXPECT_EQ(asked, std::vector<std::string>{});
}

// A start declared after parsers derived and handed on their sets holds
// for the parsers made after it.
TEST(ParserGrammar, AStartDeclaredLaterHoldsForLaterParsers) {
  static bool declaredLate = false;
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(S("T = \"x\" U; U = parseLate | parseAny;"));
  auto parsed = [&](std::vector<std::string> expected) {
    ks::AutoreleasePool pool;  // the parser goes with it, handing its sets on
    EXPECT_EQ(parsedBy(StartsParser::class_(), g, "T", "x z"), "z");
    EXPECT_EQ(asked, expected);
  };
  if (!declaredLate) {
    parsed({"Late", "Any"});
    parsed({"Late", "Any"});
    declaredLate = ks::parser::declareActionStarts({{ks::parser::implementation<takeLate>(), "\"l\""}});
  }
  parsed({"Any"});
}

// Methods that change while an alternative is tried take what was derived
// for the parser with them: the alternatives after it are judged by what
// is derived anew, the choice going on as before.
TEST(ParserGrammar, AlternativesGoOnWhenMethodsChangeInsideOne) {
  ASSERT_TRUE(DeclaredStarts);
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(
      S("G = parseChange | parseA | parseB; Quiet = \"y\" | \"w\"; Many = parseChange | parseChange | parseB;"));
  const StartCase cases[] = {
      {"G", "b", "b", {"Change", "B"}},
      {"G", "a", "a", {"Change", "A"}},
      {"G", "z", "(nil)", {"Change"}},
      {"Many", "b", "b", {"Change", "Change", "B"}},
  };
  for (const StartCase& c : cases) {
    ks::AutoreleasePool pool;
    EXPECT_EQ(parsedBy(StartsParser::class_(), g, c.unit, c.input), c.value) << c.unit << " " << c.input;
    EXPECT_EQ(asked, c.asked) << c.unit << " " << c.input;
  }
}

// Literals that start alike are each found, and a word that shares a
// literal's first and last bytes and length, or only begins like one, is
// none of them.
TEST(ParserGrammar, LiteralsThatStartAlikeAreToldApart) {
  KSDictionary* g = KSParser::class_()->parsedGrammarForString(
      S("K = \"while\" | \"when\" | \"we\" | \"w\";"));
  const struct {
    const char* input;
    const char* value;
  } cases[] = {
      {"while", "while"}, {"when", "when"}, {"we", "we"},       {"w", "w"},           {"whale", "(nil)"},
      {"whilst", "(nil)"}, {"wen", "(nil)"}, {"wh", "(nil)"}, {"x", "(nil)"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    KSParser* p = KSParser::class_()->alloc()->initWithGrammar(g)->autorelease();
    p->setString(S(c.input));
    EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(S("K")))), c.value) << c.input;
  }
}

// A choice among more alternatives than a 64-bit set has bits: the
// alternatives at both sides of the 64th are found, and so are the last
// (told by another first byte), while a word none starts with is nil.
TEST(ParserGrammar, ManyAlternativesAreEachFoundAcrossTheSetsWidth) {
  for (int n : {63, 64, 65, 70}) {
    ks::AutoreleasePool pool;
    std::string rule = "Word = ";
    for (int i = 0; i + 1 < n; i++) rule += "\"w" + std::to_string(i) + "\" | ";
    rule += "\"z\";";
    KSDictionary* g = KSParser::class_()->parsedGrammarForString(S(rule.c_str()));
    for (int i : {0, 1, 62, 63, 64, 68}) {
      if (i + 1 >= n) continue;
      std::string word = "w" + std::to_string(i);
      KSParser* p = KSParser::class_()->alloc()->initWithGrammar(g)->autorelease();
      p->setString(S(word.c_str()));
      EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(S("Word")))), word) << n << " alternatives";
    }
    for (const char* input : {"z", "q", "w99"}) {
      KSParser* p = KSParser::class_()->alloc()->initWithGrammar(g)->autorelease();
      p->setString(S(input));
      std::string expected = std::string(input) == "z" ? "z" : "(nil)";
      EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(p->parse(S("Word")))), expected) << n << " alternatives, " << input;
    }
  }
}

}  // namespace parser_test
