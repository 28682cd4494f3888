// Tests of script sources and the text utilities beneath them: line
// tables and the conversions between character and line ranges, ranged
// sources and their descriptions, the search for the statement at a range,
// colour ranges, range arrays, array descriptions and the class-side port
// coder replacement.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/ColoredRanges.h"
#include "lexorin/KSRangeArray.h"
#include "lexorin/LXSSource.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLMethod.h"
#include "lexorin/VLModule.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin_fixtures.h"
#include "runtime/Object.h"

// A source that keeps the parsed unit of its whole text, as an editor's
// document does.
struct DocumentSource : LXSStringSource {
  KS_CLASS_FACE(DocumentSource)
  id unit;
};

namespace {

id documentTopLevelUnit(DocumentSource* self, SEL) { return self->unit; }
void documentDealloc(DocumentSource* self, SEL) {
  KSRelease(self->unit);
  ks::sendSuper<void>(&DocumentSource::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(DocumentSource, LXSStringSource);
KS_REGISTER_CLASS(DocumentSource,
                  {ks::method<documentTopLevelUnit>("topLevelUnit"), ks::method<documentDealloc>("dealloc")}, {});

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

Ranges pairsOf(KSRangeArray* array) {
  Ranges pairs;
  for (uint32_t i = 0; i < KSCountRangeArray(array); i++) {
    KSRange r = KSRangeArrayRangeAtIndex(array, i);
    pairs.emplace_back(r.location, r.length);
  }
  return pairs;
}

std::pair<uint32_t, uint32_t> pairOf(KSRange r) { return {r.location, r.length}; }

TEST(ScriptSources, LineTablesEndEachLineAfterItsNewline) {
  ks::AutoreleasePool pool;
  const std::pair<const char*, Ranges> cases[] = {
      {"a\nbc\n", {{0, 2}, {2, 3}}},
      {"a\nbc", {{0, 2}, {2, 2}}},
      {"", {}},
      {"\n\n", {{0, 1}, {1, 1}}},
  };
  for (const auto& [content, lines] : cases) {
    KSRangeArray* array = KSCreateRangeArray(0);
    S(content)->fillLineRanges(array);
    EXPECT_EQ(pairsOf(array), lines) << '"' << content << '"';
    KSFreeRangeArray(array);
  }
}

TEST(ScriptSources, CharacterAndLineRangesConvert) {
  ks::AutoreleasePool pool;
  KSString* content = S("a\nbc\n");
  const std::pair<KSRange, std::pair<uint32_t, uint32_t>> toLines[] = {
      {{1, 2}, {0, 2}}, {{5, 0}, {KSNotFound, 0}}, {{0, 1}, {0, 1}}, {{2, 0}, {KSNotFound, 0}},
      {{3, 9}, {1, 1}}, {{9, 1}, {KSNotFound, 0}},
  };
  for (const auto& [range, lines] : toLines)
    EXPECT_EQ(pairOf(content->lineRangeForCharRange(range)), lines) << range.location << "," << range.length;
  const std::pair<KSRange, std::pair<uint32_t, uint32_t>> toCharacters[] = {
      {{1, 5}, {2, 3}}, {{0, 1}, {0, 2}}, {{0, 2}, {0, 5}}, {{2, 1}, {KSNotFound, 0}}, {{1, 0}, {2, 0}},
  };
  for (const auto& [lines, range] : toCharacters)
    EXPECT_EQ(pairOf(content->charRangeForLineRange(lines)), range) << lines.location << "," << lines.length;
  // An empty range at line 0 asks for the line before the first.
  Raised raised = raisedBy([&] { content->charRangeForLineRange(KSMakeRange(0, 0)); });
  EXPECT_EQ(raised.name, "KSRangeException");
  EXPECT_EQ(raised.reason, "range index (-1) out of bounds (2)");
}

TEST(ScriptSources, RangedSourcesRangeOverTheWholeTextAndDescribeThemselves) {
  ks::AutoreleasePool pool;
  LXSSource* whole = LXSStringSource::class_()->stringSourceWithString_syntacticUnit_scriptFlavor(
      S("a\nbc\n"), S("Module"), nullptr);
  EXPECT_EQ(pairOf(whole->charRange()), std::make_pair(0u, 5u));
  EXPECT_EQ(pairOf(whole->lineRange()), std::make_pair(0u, 2u));
  EXPECT_EQ(whole->unqualifiedSource(), whole);

  LXSSource* first = whole->sourceWithCharRange(KSMakeRange(2, 3));
  LXSSource* second = first->sourceWithCharRange(KSMakeRange(3, 1));
  EXPECT_EQ(second->unqualifiedSource(), whole);
  EXPECT_EQ(pairOf(second->charRange()), std::make_pair(3u, 1u));
  EXPECT_EQ(pairOf(second->lineRange()), std::make_pair(1u, 1u));
  EXPECT_EQ(text(second->sourceString()), "a\nbc\n");
  EXPECT_EQ(text(second->sourceSyntacticUnit()), "Module");
  std::string wholeText = describe(whole);
  EXPECT_EQ(describe(second), wholeText + " at character range {3, 1}");

  LXSSource* lines = first->sourceWithLineRange(KSMakeRange(1, 1));
  EXPECT_EQ(ks::as<LXSSourceWithLineRange>(lines)->_source, whole);
  EXPECT_EQ(pairOf(lines->charRange()), std::make_pair(2u, 3u));
  EXPECT_EQ(describe(lines), wholeText + " at line range {2, 1}");
  EXPECT_EQ(describe(whole->sourceWithLineRange(KSMakeRange(0, 0))), wholeText + " at line 1");
}

TEST(ScriptSources, TheAbstractSourceAsksForItsRequiredOperations) {
  ks::AutoreleasePool pool;
  LXSSource* abstract = LXSSource::class_()->alloc()->init()->autorelease();
  LXSSource* strings = LXSStringSource::class_()->stringSourceWithString_syntacticUnit_scriptFlavor(S("x"), S("Module"),
                                                                                                  nullptr);
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { abstract->sourceString(); }, "Method sourceString must be defined"},
      {[&] { abstract->sourceSyntacticUnit(); }, "Method sourceSyntacticUnit must be defined"},
      {[&] { abstract->topLevelUnit(); }, "Method topLevelUnit must be defined"},
      {[&] { strings->topLevelUnit(); }, "Method topLevelUnit must be defined"},
  };
  for (const auto& [block, reason] : cases) {
    Raised raised = raisedBy(block);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, reason);
  }
  EXPECT_EQ(abstract->scriptFlavor(), nullptr);
}

// x = 1;
// while (y) {
//   z = 2;
// }
struct NestedTree {
  KSString* content = S("x = 1;\nwhile (y) {\n  z = 2;\n}\n");
  LXSSource* whole = LXSStringSource::class_()->stringSourceWithString_syntacticUnit_scriptFlavor(
      content, S("Function1"), nullptr);
  VLStatement* first = statementOf(binary("=", var("x"), var("one")));
  VLStatement* inner = statementOf(binary("=", var("z"), var("two")));
  VLCompoundStatement* block = VLCompoundStatement::class_()->alloc()->initWithStatements(listOf({inner}))->autorelease();
  VLWhileLoop* loop = VLWhileLoop::class_()->alloc()->initWithCondition_whileStatement(var("y"), block)->autorelease();

  NestedTree() {
    first->setSource(whole->sourceWithCharRange(KSMakeRange(0, 6)));
    loop->setSource(whole->sourceWithCharRange(KSMakeRange(7, 22)));
    block->setSource(whole->sourceWithCharRange(KSMakeRange(17, 12)));
    inner->setSource(whole->sourceWithCharRange(KSMakeRange(21, 5)));
  }
  LXSStatement* at(KSRange range, BOOL byLines) {
    return LXSSource::class_()->firstStatementForStatements_range_isLineRange(arrayOf({first, loop}), range, byLines);
  }
};

TEST(ScriptSources, TheStatementAtARangeIsTheFirstThatBeginsInIt) {
  ks::AutoreleasePool pool;
  NestedTree tree;
  const struct {
    KSRange range;
    BOOL byLines;
    LXSStatement* expected;
  } cases[] = {
      {{0, 30}, NO, tree.first},   {{7, 3}, NO, tree.loop},    {{21, 1}, NO, tree.inner},
      {{18, 1}, NO, tree.block},   {{40, 2}, NO, nullptr},     {{6, 0}, NO, nullptr},
      {{2, 1}, YES, tree.inner},   {{1, 1}, YES, tree.loop},   {{0, 4}, YES, tree.first},
      {{4, 1}, YES, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tree.at(c.range, c.byLines), c.expected)
        << c.range.location << "," << c.range.length << (c.byLines ? " lines" : " characters");
  EXPECT_EQ(LXSSource::class_()->firstStatementForStatement_range_isLineRange(statementOf(var("q")), KSMakeRange(0, 9),
                                                                             NO),
            nullptr);
}

TEST(ScriptSources, TheTopLevelStatementIsFoundThroughTheDocumentsUnit) {
  ks::AutoreleasePool pool;
  NestedTree tree;
  auto* document = ks::as<DocumentSource>(
      DocumentSource::class_()->alloc()->initWithString_syntacticUnit_scriptFlavor(tree.content, S("Function1"),
                                                                                   nullptr));
  document->autorelease();
  document->unit = KSRetain(tree.loop);
  EXPECT_EQ(document->sourceWithCharRange(KSMakeRange(21, 1))->firstStatementForTopLevel(), tree.inner);
  EXPECT_EQ(document->sourceWithLineRange(KSMakeRange(1, 1))->firstStatementForTopLevel(), tree.loop);
  EXPECT_EQ(document->sourceWithCharRange(KSMakeRange(0, 3))->firstStatementForTopLevel(), nullptr);
}

// A parsed statement makes its source when first asked for; threads asking
// at once all get the one it keeps, ranging over the statement's own text.
TEST(ScriptSourceThreads, ParsedStatementsKeepOneSourceEach) {
  ks::AutoreleasePool pool;
  Tindle* tindle = Tindle::class_()->tindle();
  LXSSource* whole = LXSStringSource::class_()->stringSourceWithString_syntacticUnit_scriptFlavor(
      S("- one\n{\n    return 1;\n}\n- two\n{\n    return 2;\n}\n"), S("Module"), tindle);
  auto* module = ks::as<VLModule>(tindle->parseModuleForSource_inScope_useClassName_superClassName(
      whole, Tindle::class_()->globalScope(), S("Threaded"), S("KSObject")));
  const struct {
    LXSStatement* statement;
    const char* text;
  } cases[] = {
      {ks::as<VLMethod>(module->methods_->objectAtIndex(0)), "- one\n{\n    return 1;\n}"},
      {ks::as<VLMethod>(module->methods_->objectAtIndex(1)), "\n- two\n{\n    return 2;\n}"},
      {ks::as<VLMethod>(module->methods_->objectAtIndex(1))->body(), "\n{\n    return 2;\n}"},
  };
  constexpr int kThreads = 4;
  LXSSource* seen[kThreads][std::size(cases)];
  onThreads(kThreads, [&](int index) {
    ks::AutoreleasePool threadPool;
    for (size_t i = 0; i < std::size(cases); i++) seen[index][i] = cases[i].statement->source();
  });
  for (size_t i = 0; i < std::size(cases); i++) {
    for (int index = 0; index < kThreads; index++) EXPECT_EQ(seen[index][i], cases[i].statement->source()) << i;
    LXSSource* source = cases[i].statement->source();
    EXPECT_EQ(text(source->sourceString()->substringWithRange(source->charRange())), cases[i].text) << i;
  }
}

TEST(ScriptSources, ColouredRangesStayAPartitionOfAllPositions) {
  ks::AutoreleasePool pool;
  ColoredRanges* ranges = ColoredRanges::class_()->alloc()->init()->autorelease();
  id red = S("red"), blue = S("blue");
  auto partition = [&] {
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> parts;
    for (uint32_t i = 0; i < ranges->count_(); i++)
      parts.emplace_back(ranges->rangeAtIndex(i).location, ranges->rangeAtIndex(i).length,
                         describe(ranges->colorAtIndex(i)));
    return parts;
  };
  using Parts = std::vector<std::tuple<uint32_t, uint32_t, std::string>>;
  EXPECT_EQ(partition(), (Parts{{0, 0xFFFFFFFFu, "nil"}}));
  ranges->addRange_color(KSMakeRange(5, 3), red);
  Parts three{{0, 5, "nil"}, {5, 3, "red"}, {8, 0xFFFFFFF7u, "nil"}};
  EXPECT_EQ(partition(), three);
  ranges->addRange_color(KSMakeRange(5, 3), red);
  EXPECT_EQ(partition(), three);
  // Across the coloured range's end: its head keeps red.
  ranges->addRange_color(KSMakeRange(7, 4), blue);
  EXPECT_EQ(partition(),
            (Parts{{0, 5, "nil"}, {5, 2, "red"}, {7, 1, "blue"}, {8, 3, "blue"}, {11, 0xFFFFFFF4u, "nil"}}));
  // Over several ranges at once, ending inside one.
  ranges->addRange_color(KSMakeRange(0, 9), nullptr);
  EXPECT_EQ(partition(), (Parts{{0, 5, "nil"},
                                {5, 2, "nil"},
                                {7, 1, "nil"},
                                {8, 1, "nil"},
                                {9, 2, "blue"},
                                {11, 0xFFFFFFF4u, "nil"}}));
  // A range reaching past the last position is cut there, not wrapped.
  ranges->addRange_color(KSMakeRange(0xFFFFFFF0u, 0x20), red);
  EXPECT_EQ(std::get<2>(partition().back()), "red");
  EXPECT_EQ(std::get<0>(partition().back()) + std::get<1>(partition().back()), 0xFFFFFFFFu);
  EXPECT_EQ(raisedBy([&] { ranges->rangeAtIndex(ranges->count_()); }).name, "KSRangeException");
}

TEST(ScriptSources, RangeArraysInsertAnywhereAndDoubleWhenFull) {
  const std::pair<uint32_t, uint32_t> capacities[] = {{0, 4}, {3, 4}, {4, 8}, {9, 12}};
  for (const auto& [hint, capacity] : capacities) {
    KSRangeArray* array = KSCreateRangeArray(hint);
    EXPECT_EQ(array->capacity, capacity) << hint;
    KSFreeRangeArray(array);
  }
  ks::AutoreleasePool pool;
  KSRangeArray* array = KSCreateRangeArray(0);
  for (uint32_t i = 0; i < 4; i++) KSRangeArrayInsertRangeAtIndex(array, KSMakeRange(i, 1), KSCountRangeArray(array));
  EXPECT_EQ(array->capacity, 4u);
  KSRangeArrayInsertRangeAtIndex(array, KSMakeRange(9, 9), 1);
  EXPECT_EQ(array->capacity, 8u);
  EXPECT_EQ(pairsOf(array), (Ranges{{0, 1}, {9, 9}, {1, 1}, {2, 1}, {3, 1}}));
  Raised past = raisedBy([&] { KSRangeArrayInsertRangeAtIndex(array, KSMakeRange(0, 0), 6); });
  EXPECT_EQ(past.name, "KSRangeException");
  EXPECT_EQ(past.reason, "range index (6) out of bounds (5)");
  EXPECT_EQ(raisedBy([&] { KSRangeArrayRangeAtIndex(array, 5); }).reason, "range index (5) out of bounds (5)");
  KSFreeRangeArray(array);
}

TEST(ScriptSources, ArraysJoinTheirDescriptionsAndClassesCrossCodersAsThemselves) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(text(arrayOf({var("a"), S("b"), var("c")})->descriptionWithSeparator(S(", "))), "a, b, c");
  EXPECT_EQ(text(arrayOf({})->descriptionWithSeparator(S(", "))), "");
  EXPECT_EQ(Object::class_()->replacementObjectForPortCoder(nullptr), ks::classAsObject(Object::class_()));
}

}  // namespace
