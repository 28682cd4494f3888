// A subclass outside the cluster that implements only the four primitives
// (over an inner concrete string) gets every other operation from the
// abstract classes: each must give the dictionaries the concrete class gives, and
// bracket its work with beginEditing/endEditing only when it changes
// something.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/text/tests/attributed_string_fixtures.h"

namespace {

struct PrimitivesOnly : KSMutableAttributedString {
  KS_CLASS_FACE(PrimitivesOnly)
  KSMutableAttributedString* inner;
  int begins, ends;
};

id primitivesInit(PrimitivesOnly* self, SEL) {
  self = ks::sendSuper<PrimitivesOnly*>(&PrimitivesOnly::_obrt_class, self, ks::sel<"init">());
  self->inner = KSMutableAttributedString::class_()->alloc()->init();
  return self;
}
id primitivesString(PrimitivesOnly* self, SEL) { return self->inner->string(); }
id primitivesAttributes(PrimitivesOnly* self, SEL, uint32_t index, KSRange* range) {
  return self->inner->attributesAtIndex_effectiveRange(index, range);
}
void primitivesReplace(PrimitivesOnly* self, SEL, KSRange range, KSString* string) {
  self->inner->replaceCharactersInRange_withString(range, string);
}
void primitivesSet(PrimitivesOnly* self, SEL, KSDictionary* attributes, KSRange range) {
  self->inner->setAttributes_range(attributes, range);
}
void primitivesBegin(PrimitivesOnly* self, SEL) { self->begins++; }
void primitivesEnd(PrimitivesOnly* self, SEL) { self->ends++; }
void primitivesDealloc(PrimitivesOnly* self, SEL) {
  self->inner->release();
  ks::sendSuper<void>(&PrimitivesOnly::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(PrimitivesOnly, KSMutableAttributedString);
KS_REGISTER_CLASS(PrimitivesOnly, {
                                      ks::method<primitivesInit>("init"),
                                      ks::method<primitivesString>("string"),
                                      ks::method<primitivesAttributes>("attributesAtIndex:effectiveRange:"),
                                      ks::method<primitivesReplace>("replaceCharactersInRange:withString:"),
                                      ks::method<primitivesSet>("setAttributes:range:"),
                                      ks::method<primitivesBegin>("beginEditing"),
                                      ks::method<primitivesEnd>("endEditing"),
                                      ks::method<primitivesDealloc>("dealloc"),
                                  });

namespace {

TEST(AttributedStringSubclass, AbstractOperationsMatchTheConcreteClass) {
  KSMutableDictionary* red = KSMutableDictionary::class_()->dictionary();
  red->setObject_forKey(ks::str<"red">(), ks::str<"color">());
  struct Case {
    const char* what;
    std::function<void(KSMutableAttributedString*)> act;
    bool changes;
  };
  const Case cases[] = {
      {"add attribute", [](auto* s) { s->addAttribute_value_range(ks::str<"font">(), ks::str<"b">(), {1, 3}); }, true},
      {"add attribute, empty range",
       [](auto* s) { s->addAttribute_value_range(ks::str<"font">(), ks::str<"b">(), {2, 0}); }, false},
      {"add attributes", [&](auto* s) { s->addAttributes_range(red, {2, 3}); }, true},
      {"add weakly", [&](auto* s) { s->addAttributesWeakly_range(red, {0, 6}); }, true},
      {"remove", [](auto* s) { s->removeAttribute_range(ks::str<"font">(), {0, 4}); }, true},
      {"insert attributed", [](auto* s) { s->insertAttributedString_atIndex(attributed("[C:2][B:1]"), 2); }, true},
      {"delete", [](auto* s) { s->deleteCharactersInRange({1, 4}); }, true},
      {"set attributed", [](auto* s) { s->setAttributedString(attributed("[C:1][A:1]")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrimitivesOnly* subclass = PrimitivesOnly::class_()->alloc()->init()->autorelease();
    subclass->replaceCharactersInRange_withString({0, 0}, letters(6));
    applyRuns(subclass, "[A:3][B:3]");
    KSMutableAttributedString* concrete = attributed("[A:3][B:3]");
    c.act(subclass);
    c.act(concrete);
    // Runs may split differently (the concrete class leaves unchanged runs
    // alone); every position's dictionary must agree.
    EXPECT_TRUE(subclass->isEqualToAttributedString(concrete)) << runsOf(subclass) << " " << runsOf(concrete);
    EXPECT_EQ(subclass->begins, c.changes ? 1 : 0);
    EXPECT_EQ(subclass->ends, subclass->begins);
  }
}

TEST(AttributedStringSubclass, WeaklyAddedAttributesGiveWayToTheRunsOwn) {
  KSMutableDictionary* extra = KSMutableDictionary::class_()->dictionary();
  extra->setObject_forKey(ks::str<"z">(), ks::str<"font">());
  extra->setObject_forKey(ks::str<"red">(), ks::str<"color">());
  KSAttributedString* s = attributed("[A:3][E:3]")->attributedStringByWeaklyAddingAttributes(extra);
  EXPECT_EQ(s->isa->name, std::string("KSConcreteAttributedString"));
  EXPECT_EQ(runsOf(s), "[C:3][?:3]");
  EXPECT_TRUE(s->attributesAtIndex_effectiveRange(4, nullptr)->isEqualToDictionary(extra));
}

}  // namespace
