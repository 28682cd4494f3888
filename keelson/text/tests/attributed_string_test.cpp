// Attributed strings: which dictionary new text takes, initializers that
// cover exactly the text, substrings, longest effective ranges (the
// abstract walk and the concrete run-index walk alike), equality across
// differently split runs, what edits report, and the mutable-string view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/tests/attributed_string_fixtures.h"
#include "keelson/text/tests/text_test_support.h"

namespace {

struct Edit {
  uint32_t mask;
  KSRange range;
  int32_t delta;
  bool operator==(const Edit& o) const {
    return mask == o.mask && range.location == o.range.location && range.length == o.range.length &&
           delta == o.delta;
  }
};

// Records every edited:range:changeInLength: it is sent.
struct EditRecorder : KSConcreteMutableAttributedString {
  KS_CLASS_FACE(EditRecorder)
  static inline std::vector<Edit> edits;
};

void recordEdit(EditRecorder*, SEL, uint32_t mask, KSRange range, int32_t delta) {
  EditRecorder::edits.push_back({mask, range, delta});
}

}  // namespace

KS_CLASS_DEFINITION(EditRecorder, KSConcreteMutableAttributedString);
KS_REGISTER_CLASS(EditRecorder, {ks::method<recordEdit>("edited:range:changeInLength:")});

namespace {

EditRecorder* recorded(const std::string& runs) {
  auto* s = ks::as<EditRecorder>(EditRecorder::class_()->alloc()->initWithString(letters(lengthOfRuns(runs))));
  s->autorelease();
  applyRuns(s, runs);
  EditRecorder::edits.clear();
  return s;
}

std::string plain(KSString* s) {
  std::u16string u = charactersOf(s);
  return std::string(u.begin(), u.end());
}
std::string text(KSAttributedString* s) { return plain(s->string()); }

TEST(AttributedStringEdits, NewTextTakesTheDictionaryOfTheCharacterItReplacesOrFollows) {
  struct Case {
    const char* start;
    KSRange range;
    const char* with;
    const char* runs;
    const char* text;
  };
  const Case cases[] = {
      {"[A:3][B:3]", {3, 0}, "xy", "[A:5][B:3]", "abcxydef"},
      {"[A:3][B:3]", {3, 2}, "xyz", "[A:3][B:4]", "abcxyzf"},
      {"[A:3][B:3]", {0, 0}, "xy", "[A:5][B:3]", "xyabcdef"},
      {"[A:3][B:3]", {6, 0}, "xy", "[A:3][B:5]", "abcdefxy"},
      {"[A:3][B:3]", {2, 2}, "", "[A:2][B:2]", "abef"},
      {"[A:3][B:3]", {0, 6}, "q", "[A:1]", "q"},
      {"", {0, 0}, "xy", "[E:2]", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.with);
    EditRecorder* s = recorded(c.start);
    KSString* with = KSString::class_()->stringWithUTF8String(c.with);
    s->replaceCharactersInRange_withString(c.range, with);
    EXPECT_EQ(runsOf(s), c.runs);
    EXPECT_EQ(text(s), c.text);
    int32_t delta = int32_t(with->length()) - int32_t(c.range.length);
    EXPECT_EQ(EditRecorder::edits, (std::vector<Edit>{{2, c.range, delta}}));
  }
}

TEST(AttributedStringEdits, ARangePastTheEndRaisesAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(KSMutableAttributedString*)> act;
    const char* name;
  };
  KSDictionary* b = attributesNamed("B");
  const Case cases[] = {
      {"replace characters",
       [](auto* s) { s->replaceCharactersInRange_withString(KSMakeRange(5, 2), ks::str<"x">()); },
       "KSRangeException"},
      {"replace with attributed",
       [](auto* s) { s->replaceCharactersInRange_withAttributedString(KSMakeRange(4, 3), attributed("[B:2]")); },
       "KSRangeException"},
      {"add attribute", [](auto* s) { s->addAttribute_value_range(ks::str<"k">(), ks::str<"v">(), KSMakeRange(3, 4)); },
       "KSRangeException"},
      {"add attributes", [b](auto* s) { s->addAttributes_range(b, KSMakeRange(3, 0xFFFFFFFF)); }, "KSRangeException"},
      {"set attributes", [b](auto* s) { s->setAttributes_range(b, KSMakeRange(3, 4)); },
       "KSInternalInconsistencyException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditRecorder* s = recorded("[A:3][B:3]");
    EXPECT_EQ(raisedBy([&] { c.act(s); }).name, c.name);
    EXPECT_EQ(runsOf(s), "[A:3][B:3]");
    EXPECT_EQ(text(s), "abcdef");
    EXPECT_TRUE(EditRecorder::edits.empty());
  }
}

TEST(AttributedStringEdits, AddingAnAttributeReportsOnceAndOnlyWhereSomethingHappens) {
  KSString* font = ks::str<"font">();
  struct Case {
    const char* start;
    KSRange range;
    const char* value;
    const char* runs;
    bool reported;
    bool runsKept;  // the dictionary at the range's start is the same object as before
  };
  const Case cases[] = {
      {"[A:6]", {2, 0}, "b", "[A:6]", false, true},
      {"[A:2][C:4]", {0, 6}, "a", "[A:2][C:4]", true, true},
      {"[A:6]", {1, 3}, "b", "[A:1][B:3][A:2]", true, false},
      {"[A:2][B:4]", {0, 6}, "b", "[B:2][B:4]", true, false},  // runs join by identity only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.value);
    EditRecorder* s = recorded(c.start);
    KSDictionary* before = s->attributesAtIndex_effectiveRange(c.range.location, nullptr);
    s->addAttribute_value_range(font, KSString::class_()->stringWithUTF8String(c.value), c.range);
    EXPECT_EQ(runsOf(s), c.runs);
    EXPECT_EQ(s->attributesAtIndex_effectiveRange(c.range.location, nullptr) == before, c.runsKept);
    std::vector<Edit> expected;
    if (c.reported) expected.push_back({1, c.range, 0});
    EXPECT_EQ(EditRecorder::edits, expected);
  }
}

TEST(AttributedStringEdits, RangeOperationsChangeEachRunsDictionary) {
  KSMutableDictionary* red = KSMutableDictionary::class_()->dictionary();
  red->setObject_forKey(ks::str<"red">(), ks::str<"color">());
  KSMutableDictionary* blue = KSMutableDictionary::class_()->dictionary();
  blue->setObject_forKey(ks::str<"blue">(), ks::str<"color">());
  struct Case {
    const char* what;
    std::function<void(KSMutableAttributedString*)> act;
    const char* runs;
  };
  const Case cases[] = {
      {"add entries", [&](auto* s) { s->addAttributes_range(red, KSMakeRange(0, 3)); }, "[C:3][B:3]"},
      {"add weakly keeps the run's values",
       [&](auto* s) {
         s->addAttributes_range(red, KSMakeRange(0, 3));
         s->addAttributesWeakly_range(blue, KSMakeRange(0, 3));
       },
       "[C:3][B:3]"},
      {"remove", [&](auto* s) { s->removeAttribute_range(ks::str<"font">(), KSMakeRange(2, 2)); }, "[A:2][E:2][B:2]"},
      {"insert attributed", [&](auto* s) { s->insertAttributedString_atIndex(attributed("[B:1][A:1]"), 1); },
       "[A:1][B:1][A:3][B:3]"},
      {"append attributed", [&](auto* s) { s->appendAttributedString(attributed("[A:2]")); }, "[A:3][B:3][A:2]"},
      {"itself appended", [&](auto* s) { s->appendAttributedString(s); }, "[A:3][B:3][A:3][B:3]"},
      {"set attributed", [&](auto* s) { s->setAttributedString(attributed("[B:1]")); }, "[B:1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KSMutableAttributedString* s = attributed("[A:3][B:3]");
    c.act(s);
    EXPECT_EQ(runsOf(s), c.runs);
    EXPECT_EQ(s->length(), lengthOfRuns(c.runs));
  }
}

TEST(AttributedStringEdits, DeletingEverythingLeavesNoRuns) {
  EditRecorder* s = recorded("[A:3][B:3]");
  s->deleteCharactersInRange(KSMakeRange(0, 6));
  EXPECT_EQ(s->length(), 0u);
  EXPECT_EQ(s->mutableAttributes->count(), 0u);
  EXPECT_EQ(s->mutableAttributes->objectAtRunIndex_length(0, nullptr), nil);
  EXPECT_EQ(EditRecorder::edits, (std::vector<Edit>{{3, {0, 6}, -6}}));
}

TEST(AttributedStringEdits, EditsThroughTheMutableStringKeepAttributesInStep) {
  KSMutableAttributedString* s = attributed("[A:3][B:3]");
  KSMutableString* view = s->mutableString();
  view->appendString(ks::str<"zz">());
  EXPECT_EQ(runsOf(s), "[A:3][B:5]");
  view->insertString_atIndex(ks::str<"q">(), 0);
  view->deleteCharactersInRange(KSMakeRange(3, 2));
  EXPECT_EQ(runsOf(s), "[A:3][B:4]");
  EXPECT_EQ(text(s), "qabefzz");
  EXPECT_EQ(view->length(), 7u);
  EXPECT_EQ(view->characterAtIndex(0), u'q');
}

TEST(AttributedStringInit, WithAttributesOneRunCoversExactlyTheText) {
  KSDictionary* a = attributesNamed("A");
  for (bool isMutable : {false, true}) {
    for (const char* chars : {"hello", ""}) {
      SCOPED_TRACE(std::string(isMutable ? "mutable " : "immutable ") + chars);
      KSString* string = KSString::class_()->stringWithUTF8String(chars);
      KSAttributedString* s = (isMutable ? KSMutableAttributedString::class_()->alloc()
                                         : KSAttributedString::class_()->alloc())
                                  ->initWithString_attributes(string, a)
                                  ->autorelease();
      uint32_t n = string->length();
      EXPECT_EQ(runsOf(s), n ? "[A:" + std::to_string(n) + "]" : "");
      EXPECT_EQ(s->_runArrayHoldingAttributes()->count(), n);
      Raised raised = raisedBy([&] { s->attributesAtIndex_effectiveRange(n, nullptr); });
      EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
      EXPECT_EQ(raised.reason, "Access invalid attribute location " + std::to_string(n) + " (length " +
                                   std::to_string(n) + ")");
    }
  }
  // Without attributes the immutable string keeps no run array.
  KSAttributedString* plain = KSAttributedString::class_()->alloc()->initWithString(ks::str<"abc">())->autorelease();
  EXPECT_EQ(plain->_runArrayHoldingAttributes(), nil);
  KSRange r;
  EXPECT_EQ(plain->attributesAtIndex_effectiveRange(2, &r), attributesNamed("E"));
  EXPECT_EQ(r.location, 0u);
  EXPECT_EQ(r.length, 3u);
}

TEST(AttributedStringInit, CopiesShareTheRunBlockUntilOneSideEdits) {
  KSMutableAttributedString* s = attributed("[A:3][B:3]");
  KSAttributedString* copy = s->copy()->autorelease();
  EXPECT_EQ(className(copy), "KSConcreteAttributedString");
  EXPECT_EQ(copy->_runArrayHoldingAttributes()->theList, s->_runArrayHoldingAttributes()->theList);
  KSMutableAttributedString* again = copy->mutableCopy()->autorelease();
  s->addAttribute_value_range(ks::str<"font">(), ks::str<"b">(), KSMakeRange(0, 6));
  again->deleteCharactersInRange(KSMakeRange(0, 1));
  EXPECT_EQ(runsOf(s), "[B:3][B:3]");
  EXPECT_EQ(runsOf(copy), "[A:3][B:3]");
  EXPECT_EQ(runsOf(again), "[A:2][B:3]");
  EXPECT_TRUE(copy->isEqual(attributed("[A:3][B:3]")));
}

TEST(AttributedStringQueries, SubstringsOfSixCharacters) {
  struct Case {
    KSRange range;
    const char* className;
    const char* runs;
  };
  const Case cases[] = {
      {{0, 6}, "KSConcreteAttributedString", "[A:3][B:3]"},
      {{1, 2}, "KSConcreteMutableAttributedString", "[A:2]"},
      {{2, 3}, "KSConcreteMutableAttributedString", "[A:1][B:2]"},
      {{6, 0}, "KSConcreteMutableAttributedString", ""},
  };
  KSMutableAttributedString* s = attributed("[A:3][B:3]");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range.location);
    KSAttributedString* sub = s->attributedSubstringFromRange(c.range);
    EXPECT_EQ(className(sub), c.className);
    EXPECT_EQ(runsOf(sub), c.runs);
    EXPECT_EQ(text(sub), text(s).substr(c.range.location, c.range.length));
  }
  for (KSRange bad : {KSMakeRange(4, 3), KSMakeRange(7, 0), KSMakeRange(1, 0xFFFFFFFF)}) {
    Raised raised = raisedBy([&] { s->attributedSubstringFromRange(bad); });
    EXPECT_EQ(raised.name, "KSRangeException");
    EXPECT_EQ(raised.reason, "KSConcreteMutableAttributedString attributedSubstringFromRange:: Out of bounds");
  }
}

TEST(AttributedStringQueries, LongestEffectiveRangesJoinEqualRuns) {
  struct Case {
    uint32_t index;
    KSRange limit;
    const char* key;  // null: the whole dictionary
    KSRange expected;
  };
  const Case cases[] = {
      {3, {0, 6}, nullptr, {0, 5}}, {3, {1, 3}, nullptr, {1, 3}}, {5, {0, 6}, nullptr, {5, 1}},
      {0, {0, 6}, nullptr, {0, 5}}, {3, {0, 6}, "font", {0, 5}},  {3, {2, 2}, "font", {2, 2}},
      {5, {0, 6}, "font", {5, 1}},  {4, {0, 6}, "color", {0, 6}},
  };
  KSMutableAttributedString* s = attributed("[A:2][A2:3][B:1]");
  ASSERT_EQ(runsOf(s), "[A:2][A:3][B:1]") << "A and A2 stay separate runs";
  for (KSAttributedString* subject : {static_cast<KSAttributedString*>(s), s->copy()->autorelease()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(className(subject) + " " + std::to_string(c.index) + " " + (c.key ? c.key : "all"));
      KSRange r{};
      if (c.key)
        subject->attribute_atIndex_longestEffectiveRange_inRange(KSString::class_()->stringWithUTF8String(c.key),
                                                                 c.index, &r, c.limit);
      else
        subject->attributesAtIndex_longestEffectiveRange_inRange(c.index, &r, c.limit);
      EXPECT_EQ(r.location, c.expected.location);
      EXPECT_EQ(r.length, c.expected.length);
    }
  }
}

TEST(AttributedStringQueries, EqualityComparesTextAndDictionariesNotHowRunsSplit) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"[A:6]", "[A:2][A2:4]", true}, {"[A:3][B:3]", "[A2:1][A:2][B:3]", true}, {"[A:3][B:3]", "[A:3][C:3]", false},
      {"[A:3][B:3]", "[A:4][B:2]", false}, {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    KSMutableAttributedString* a = attributed(c.a);
    KSMutableAttributedString* b = attributed(c.b);
    EXPECT_EQ(bool(a->isEqualToAttributedString(b)), c.equal);
    EXPECT_EQ(bool(b->copy()->autorelease()->isEqual(a)), c.equal);
  }
  KSMutableAttributedString* s = attributed("[A:3]");
  s->replaceCharactersInRange_withString(KSMakeRange(0, 1), ks::str<"z">());
  EXPECT_FALSE(s->isEqual(attributed("[A:3]")));
  EXPECT_FALSE(attributed("[A:3]")->isEqual(ks::str<"abc">()));
}

TEST(AttributedStringQueries, DescriptionIsEachRunsTextThenItsDictionary) {
  KSMutableAttributedString* s = attributed("[A:2][E:1]");
  std::string expected = "ab" + plain(attributesNamed("A")->description()) + "c" +
                         plain(attributesNamed("E")->description());
  EXPECT_EQ(plain(s->description()), expected);
}

}  // namespace

namespace {

TEST(AttributedStringInit, WithoutAClassNamedKSAttributeDictionaryTheSimpleOneServes) {
  ASSERT_EQ(obrt_lookUpClass("KSAttributeDictionary"), nullptr);
  EXPECT_EQ(_KSAttributeDictionaryClass(), KSSimpleAttributeDictionary::class_());
  KSMutableDictionary* plain = KSMutableDictionary::class_()->dictionary();
  plain->setObject_forKey(ks::str<"a">(), ks::str<"font">());
  KSMutableAttributedString* s =
      KSMutableAttributedString::class_()->alloc()->initWithString_attributes(ks::str<"abc">(), plain)->autorelease();
  plain->setObject_forKey(ks::str<"b">(), ks::str<"font">());
  KSDictionary* stored = s->attributesAtIndex_effectiveRange(1, nullptr);
  EXPECT_EQ(className(stored), "KSSimpleAttributeDictionary") << "a run never holds the caller's dictionary";
  EXPECT_EQ(runsOf(s), "[A:3]");
}

}  // namespace
