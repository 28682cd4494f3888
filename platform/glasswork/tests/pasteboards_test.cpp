// Pasteboards: an owner's lazy provider asked once, on the first read of a
// type, never for a type nobody reads; strings, property lists and file
// names round trips; the change count per declaration; the first available
// type in the asker's order; bad input refused; and copy, cut and paste of
// the field editor through the general board.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSPasteboard.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Provides each type it is asked for as "<type> data", unless told to
// provide nothing, and notes each request.
struct GWPasteboardOwner : KSObject {
  KS_CLASS_FACE(GWPasteboardOwner)
  BOOL providesNothing;
  std::vector<std::string>* asked;
};

namespace {

using gwtest::utf8;
using gwtest::s;
using gwtest::describe;

void provide(GWPasteboardOwner* self, SEL, KSPasteboard* board, KSString* type) {
  self->asked->push_back(utf8(type));
  if (!self->providesNothing) board->setString_forType(s((utf8(type) + " data").c_str()), type);
}

KSArray* types(std::initializer_list<KSString*> list) {
  return KSArray::class_()->arrayWithObjects_count(reinterpret_cast<const id*>(list.begin()),
                                                   static_cast<uint32_t>(list.size()));
}

std::string raisedOrNothing(const std::function<void()>& body) {
  std::string name = "nothing";
  KS_DURING
    body();
  KS_HANDLER
    name = utf8(localException->name());
  KS_ENDHANDLER
  return name;
}

}  // namespace

KS_CLASS_DEFINITION(GWPasteboardOwner, KSObject);
KS_REGISTER_CLASS(GWPasteboardOwner, {ks::method<provide>("pasteboard:provideDataForType:")});

namespace {

class Pasteboards : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::vector<std::string> asked;
  GWPasteboardOwner* owner = GWPasteboardOwner::class_()->alloc()->init()->autorelease();
  void SetUp() override { owner->asked = &asked; }
  // A board of the test's own, so no test sees another's types.
  KSPasteboard* board() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return KSPasteboard::class_()->pasteboardWithName(s((std::string("GWTest ") + info->name()).c_str()));
  }
};

TEST_F(Pasteboards, BoardsAreOnePerName) {
  KSPasteboard* general = KSPasteboard::class_()->generalPasteboard();
  EXPECT_EQ(general, KSPasteboard::class_()->pasteboardWithName(KSGeneralPboard));
  EXPECT_EQ(utf8(general->name()), "KSGeneralPboard");
  KSPasteboard* drag = KSPasteboard::class_()->pasteboardWithName(KSDragPboard);
  EXPECT_NE(drag, general);
  EXPECT_EQ(drag, KSPasteboard::class_()->pasteboardWithName(s("KSDragPboard")));
  EXPECT_NE(KSPasteboard::class_()->pasteboardWithName(KSFindPboard), drag);
}

TEST_F(Pasteboards, TheOwnerProvidesOnceOnTheFirstReadOfEachTypeRead) {
  KSPasteboard* b = board();
  b->declareTypes_owner(types({KSStringPboardType, s("GWRuler"), s("GWColor")}), owner);
  EXPECT_TRUE(asked.empty()) << "declaring asks nothing";
  EXPECT_EQ(utf8(b->stringForType(KSStringPboardType)), "KSStringPboardType data");
  EXPECT_EQ(utf8(b->stringForType(KSStringPboardType)), "KSStringPboardType data");
  EXPECT_EQ(utf8(b->stringForType(s("GWColor"))), "GWColor data");
  EXPECT_EQ(asked, (std::vector<std::string>{"KSStringPboardType", "GWColor"})) << "GWRuler is never read";
  // Data set by the writer is not asked of the owner.
  b->declareTypes_owner(types({KSStringPboardType}), owner);
  EXPECT_TRUE(b->setString_forType(s("written"), KSStringPboardType));
  EXPECT_EQ(utf8(b->stringForType(KSStringPboardType)), "written");
  EXPECT_EQ(asked.size(), 2u);
  // An owner that provides nothing is asked once and the type reads nil.
  owner->providesNothing = YES;
  b->declareTypes_owner(types({s("GWRuler")}), owner);
  EXPECT_EQ(b->dataForType(s("GWRuler")), nil);
  EXPECT_EQ(b->dataForType(s("GWRuler")), nil);
  EXPECT_EQ(asked, (std::vector<std::string>{"KSStringPboardType", "GWColor", "GWRuler"}));
  // No owner: a declared type without data reads nil.
  b->declareTypes_owner(types({s("GWRuler")}), nil);
  EXPECT_EQ(b->dataForType(s("GWRuler")), nil);
}

TEST_F(Pasteboards, ValuesRoundTripPerType) {
  KSPasteboard* b = board();
  KSString* plistType = s("GWPropertyList");
  b->declareTypes_owner(types({KSStringPboardType, KSFilenamesPboardType, plistType, s("GWBytes")}), nil);
  struct Case {
    const char* what;
    std::function<BOOL()> set;
    std::function<std::string()> read;
    const char* expected;
  };
  KSArray* files = types({s("/tmp/x y;z.png"), s("/home/a/\"quoted\".nib")});
  KSDictionary* plist = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      types({s("model.ovmodeld"), s("Entity")}), s("path"), s("1"), s("count"));
  const Case cases[] = {
      {"a string", [&] { return b->setString_forType(s("caf\xc3\xa9 \xe2\x82\xac"), KSStringPboardType); },
       [&] { return utf8(b->stringForType(KSStringPboardType)); }, "caf\xc3\xa9 \xe2\x82\xac"},
      {"file names", [&] { return b->setPropertyList_forType(files, KSFilenamesPboardType); },
       [&] { return describe(b->propertyListForType(KSFilenamesPboardType)); }, nullptr},
      {"a dictionary", [&] { return b->setPropertyList_forType(plist, plistType); },
       [&] { return describe(b->propertyListForType(plistType)); }, nullptr},
      {"bytes", [&] { return b->setData_forType(KSData::class_()->dataWithBytes_length("\0\1\2", 3), s("GWBytes")); },
       [&] {
         KSData* d = b->dataForType(s("GWBytes"));
         return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "(nil)";
       },
       nullptr},
  };
  const std::string expected[] = {cases[0].expected, describe(files), describe(plist), std::string("\0\1\2", 3)};
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_TRUE(cases[i].set()) << cases[i].what;
    EXPECT_EQ(cases[i].read(), expected[i]) << cases[i].what;
  }
  // File names are the serializer's binary form, which readers of the
  // board's data decode themselves.
  EXPECT_EQ(describe(KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(
                b->dataForType(KSFilenamesPboardType), NO)),
            describe(files));
  // A type not declared keeps nothing and reads nil.
  EXPECT_FALSE(b->setString_forType(s("lost"), s("GWUndeclared")));
  EXPECT_EQ(b->stringForType(s("GWUndeclared")), nil);
  EXPECT_EQ(b->propertyListForType(s("GWUndeclared")), nil);
}

TEST_F(Pasteboards, EachDeclarationCountsOneChange) {
  KSPasteboard* b = board();
  int start = b->changeCount();
  EXPECT_EQ(b->declareTypes_owner(types({KSStringPboardType}), owner), start + 1);
  EXPECT_EQ(b->changeCount(), start + 1);
  b->setString_forType(s("a"), KSStringPboardType);
  EXPECT_EQ(b->changeCount(), start + 1) << "setting data is no new declaration";
  EXPECT_EQ(b->addTypes_owner(types({s("GWRuler"), KSStringPboardType}), owner), start + 1);
  EXPECT_EQ(describe(b->types()), describe(types({KSStringPboardType, s("GWRuler")})));
  EXPECT_EQ(utf8(b->stringForType(KSStringPboardType)), "a") << "adding keeps what was there";
  EXPECT_EQ(b->declareTypes_owner(types({}), nil), start + 2);
  EXPECT_EQ(b->types()->count(), 0u);
  EXPECT_EQ(b->stringForType(KSStringPboardType), nil) << "a declaration forgets the old data";
}

TEST_F(Pasteboards, TheFirstAvailableTypeFollowsTheAskersOrder) {
  KSPasteboard* b = board();
  b->declareTypes_owner(types({s("GWRTF"), KSStringPboardType, KSFilenamesPboardType}), owner);
  struct Case {
    std::vector<const char*> asked;
    const char* expected;
  };
  const Case cases[] = {
      {{"KSStringPboardType", "GWRTF"}, "KSStringPboardType"},
      {{"GWRTF", "KSStringPboardType"}, "GWRTF"},
      {{"GWTIFF", "KSFilenamesPboardType", "GWRTF"}, "KSFilenamesPboardType"},
      {{"GWTIFF"}, "(nil)"},
      {{}, "(nil)"},
  };
  for (const Case& c : cases) {
    KSMutableArray* list = KSMutableArray::class_()->array();
    for (const char* t : c.asked) list->addObject(s(t));
    EXPECT_EQ(utf8(b->availableTypeFromArray(list)), c.expected) << describe(list);
  }
  EXPECT_TRUE(asked.empty()) << "asking for types reads no data";
}

TEST_F(Pasteboards, BadInputIsRefusedWithAClearException) {
  KSPasteboard* b = board();
  b->declareTypes_owner(types({KSStringPboardType}), owner);
  struct Case {
    const char* what;
    std::function<void()> body;
  };
  const Case cases[] = {
      {"a nil name", [] { KSPasteboard::class_()->pasteboardWithName(nil); }},
      {"nil types", [&] { b->declareTypes_owner(nil, owner); }},
      {"nil added types", [&] { b->addTypes_owner(nil, owner); }},
      {"a type that is no string", [&] { b->declareTypes_owner(types({ks::as<KSString>(types({}))}), owner); }},
      {"nil types asked for", [&] { b->availableTypeFromArray(nil); }},
      {"nil data", [&] { b->setData_forType(nil, KSStringPboardType); }},
      {"a nil string", [&] { b->setString_forType(nil, KSStringPboardType); }},
      {"a nil property list", [&] { b->setPropertyList_forType(nil, KSStringPboardType); }},
  };
  for (const Case& c : cases) EXPECT_EQ(raisedOrNothing(c.body), "KSInvalidArgumentException") << c.what;
  // The refused declaration left the board as it was.
  EXPECT_EQ(describe(b->types()), describe(types({KSStringPboardType})));
  // A nil type is simply not there.
  EXPECT_FALSE(b->setString_forType(s("x"), nil));
  EXPECT_EQ(b->dataForType(nil), nil);
  // Data that is no property list reads as none (the reader logs why).
  b->setString_forType(s("not a serialization"), KSStringPboardType);
  EXPECT_EQ(b->propertyListForType(KSStringPboardType), nil);
  EXPECT_EQ(utf8(b->stringForType(KSStringPboardType)), "not a serialization");
}

}  // namespace
