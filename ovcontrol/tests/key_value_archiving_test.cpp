// Tests of key-value archiving: the archive format and its edge cases,
// numbers read back as the kind they were written from, dates and the null
// object, delegate references, the class allow-list, and the finish and
// awake passes over a small graph of test nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol_fixtures.h"
#include "runtime/obrt.h"

namespace key_value_archiving_test {

// A node of an archived graph: a name and an optional child, logging its
// finishing and awakening; awakening makes its child awake first.
struct KVANode : KSObject {
  KS_CLASS_FACE(KVANode)
  id name;
  id child;
};

// A delegate that writes references as "ref:" plus the object's name and
// turns them back through a table of nodes by name.
struct KVAReferenceDelegate : KSObject {
  KS_CLASS_FACE(KVAReferenceDelegate)
  KSDictionary* nodesByName;
};

namespace {

using ks::sel;
using ks::str;

std::vector<std::string>& passLog() {
  static std::vector<std::string> entries;
  return entries;
}

void encodeNode(KVANode* self, SEL, id archiver) {
  auto* writer = ks::as<OVKeyValueArchiver>(archiver);
  writer->encodeObject_forKey(self->name, str<"name">());
  writer->encodeObject_forKey(self->child, str<"child">());
}
id initNode(KVANode* self, SEL, id unarchiver) {
  auto* reader = ks::as<OVKeyValueUnarchiver>(unarchiver);
  self = ks::asUnchecked<KVANode>(self->init());
  self->name = ks::rootFace(reader->decodeObjectForKey(str<"name">()))->retain();
  self->child = ks::rootFace(reader->decodeObjectForKey(str<"child">()))->retain();
  return self;
}
// Reads its name again from the dictionary the unarchiver makes current.
void finishNode(KVANode* self, SEL, id unarchiver) {
  auto* reader = ks::as<OVKeyValueUnarchiver>(unarchiver);
  passLog().push_back("finish " + text(ks::as<KSString>(self->name)) + " reads " +
                      text(ks::as<KSString>(reader->decodeObjectForKey(str<"name">()))));
}
void awakeNode(KVANode* self, SEL, id unarchiver) {
  passLog().push_back("awake " + text(ks::as<KSString>(self->name)));
  ks::as<OVKeyValueUnarchiver>(unarchiver)->ensureObjectAwake(self->child);
  passLog().push_back("awoke " + text(ks::as<KSString>(self->name)));
}
void deallocNode(KVANode* self, SEL) {
  ks::rootFace(self->name)->release();
  ks::rootFace(self->child)->release();
  ks::sendSuper<void>(&KVANode::_obrt_class, self, sel<"dealloc">());
}

id referenceFor(KVAReferenceDelegate*, SEL, id, id object) {
  return KSString::class_()->stringWithFormat(str<"ref:%@">(), ks::asUnchecked<KVANode>(object)->name);
}
id objectFor(KVAReferenceDelegate* self, SEL, id, id reference) {
  return self->nodesByName->objectForKey(ks::as<KSString>(reference)->substringFromIndex(4));
}

}  // namespace

KS_CLASS_DEFINITION(KVANode, KSObject);
KS_REGISTER_CLASS(KVANode, {ks::method<encodeNode>("encodeWithKeyValueArchiver:"),
                            ks::method<initNode>("initWithKeyValueUnarchiver:"),
                            ks::method<finishNode>("finishInitializationWithKeyValueUnarchiver:"),
                            ks::method<awakeNode>("awakeFromKeyValueUnarchiver:"), ks::method<deallocNode>("dealloc")});
KS_CLASS_DEFINITION(KVAReferenceDelegate, KSObject);
KS_REGISTER_CLASS(KVAReferenceDelegate, {ks::method<referenceFor>("archiver:referenceToEncodeForObject:"),
                                         ks::method<objectFor>("unarchiver:objectForReference:")});

namespace {

KVANode* node(const char* name, KVANode* child = nil) {
  auto* n = KVANode::class_()->alloc()->init()->autorelease();
  n->name = KSString::class_()->stringWithUTF8String(name)->retain();
  n->child = ks::rootFace(child)->retain();
  return n;
}

KSDictionary* plist(const char* textForm) {
  return ks::as<KSDictionary>(KSString::class_()->stringWithUTF8String(textForm)->propertyList());
}

OVKeyValueUnarchiver* unarchiverOn(KSDictionary* archive) {
  return OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive)->autorelease();
}

KSDictionary* archiveOf(id object, KSString* key = str<"root">()) {
  auto* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->encodeObject_forKey(object, key);
  return archiver->dictionary();
}

std::string className(id object) { return object ? class_getName(object->isa) : "nil"; }

class KeyValueArchiving : public ::testing::Test {
 protected:
  void SetUp() override { passLog().clear(); }
  ks::AutoreleasePool pool;
};

TEST_F(KeyValueArchiving, EmptyValuesAndFalseFlagsWriteNothing) {
  auto* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->encodeObject_forKey(KSArray::class_()->array(), str<"array">());
  archiver->encodeObject_forKey(KSDictionary::class_()->dictionary(), str<"dictionary">());
  archiver->encodeObject_forKey(nil, str<"nothing">());
  archiver->encodeBool_forKey(NO, str<"no">());
  archiver->encodeBool_forKey(YES, str<"yes">());
  archiver->encodeInt_forKey(-42, str<"int">());
  EXPECT_EQ(describe(archiver->dictionary()), describe(plist("{yes = YES; int = \"-42\";}")));

  OVKeyValueUnarchiver* reader = unarchiverOn(plist("{array = (); lower = yes; upper = YES; int = 17; word = abc;}"));
  struct Case {
    const char* key;
    BOOL flag;
    int integer;
  } cases[] = {{"missing", NO, 0}, {"lower", NO, 0}, {"upper", YES, 0}, {"int", NO, 17}, {"word", NO, 0}};
  for (const Case& c : cases) {
    KSString* key = KSString::class_()->stringWithUTF8String(c.key);
    EXPECT_EQ(reader->decodeBoolForKey(key), c.flag) << c.key;
    EXPECT_EQ(reader->decodeIntForKey(key), c.integer) << c.key;
  }
  EXPECT_EQ(reader->decodeObjectForKey(str<"missing">()), nil);
  EXPECT_EQ(reader->parent(), nil);
}

TEST_F(KeyValueArchiving, ClassAndEscapeKeysOfAPlainDictionaryAreEscaped) {
  KSDictionary* person = plist("{class = Person; age = 4; escape = kept;}");
  KSDictionary* archive = archiveOf(person);
  EXPECT_EQ(describe(archive->objectForKey(str<"root">())),
            describe(plist("{age = 4; escape = {class = Person; escape = kept;};}")));
  OVKeyValueUnarchiver* reader = unarchiverOn(archive);
  id decoded = reader->decodeObjectForKey(str<"root">());
  EXPECT_TRUE(ks::rootFace(decoded)->isEqual(person)) << describe(decoded);
  EXPECT_EQ(reader->_allUnarchivedObjects->count(), 0u);
}

TEST_F(KeyValueArchiving, ContainersNestAndEmptyOnesInsideAnArrayStay) {
  KSArray* array =
      ks::as<KSArray>(KSString::class_()->stringWithUTF8String("(a, (), {}, (b), {k = v;})")->propertyList());
  KSDictionary* archive = archiveOf(array);
  EXPECT_EQ(describe(archive->objectForKey(str<"root">())), describe(array));
  id decoded = unarchiverOn(archive)->decodeObjectForKey(str<"root">());
  EXPECT_TRUE(ks::rootFace(decoded)->isEqual(array)) << describe(decoded);
}

TEST_F(KeyValueArchiving, ElementsAndEntriesOfUnloadedClassesAreLeftOut) {
  KSDictionary* archive = plist(
      "{list = (a, {class = KVANoSuchClass;}, b); map = {x = {class = KVANoSuchClass;}; y = z;}; "
      "lone = {class = KVANoSuchClass;};}");
  OVKeyValueUnarchiver* reader = unarchiverOn(archive);
  EXPECT_EQ(describe(reader->decodeObjectForKey(str<"list">())),
            describe(plist("{l = (a, b);}")->objectForKey(str<"l">())));
  EXPECT_EQ(describe(reader->decodeObjectForKey(str<"map">())), describe(plist("{y = z;}")));
  EXPECT_EQ(reader->decodeObjectForKey(str<"lone">()), nil);
}

// The kind of a number: "decimal", "double", "float" or "integer <type code>".
std::string kindOf(id number) {
  if (!number) return "nil";
  if (ks::rootFace(number)->isKindOfClass(KSDecimalNumber::class_())) return "decimal";
  const char* type = ks::as<KSNumber>(number)->obrtType();
  if (type[0] == 'd') return "double";
  if (type[0] == 'f') return "float";
  return std::string("integer ") + type;
}

// Numbers keep their kind: the recorded class decides how the text reads,
// and the written form is the number's text.
TEST_F(KeyValueArchiving, NumbersComeBackAsTheKindRecorded) {
  struct Case {
    const char* name;
    KSNumber* number;
    const char* written;
    const char* kind;
  } cases[] = {
      {"small int", KSNumber::class_()->numberWithInt(3), "3", "integer s"},
      {"int", KSNumber::class_()->numberWithInt(-100000), "-100000", "integer i"},
      {"long long", KSNumber::class_()->numberWithLongLong((1LL << 62) + 1), "4611686018427387905", "integer q"},
      {"unsigned long long", KSNumber::class_()->numberWithUnsignedLongLong(~0ULL), "18446744073709551615",
       "integer Q"},
      {"double", KSNumber::class_()->numberWithDouble(2.5), "2.5", "double"},
      {"decimal", KSDecimalNumber::class_()->decimalNumberWithString(str<"12.50">()), "12.5", "decimal"},
      {"long decimal", KSDecimalNumber::class_()->decimalNumberWithString(str<"12345678901234567890.125">()),
       "12345678901234567890.125", "decimal"},
  };
  for (const Case& c : cases) {
    KSDictionary* entry = ks::as<KSDictionary>(archiveOf(c.number)->objectForKey(str<"root">()));
    EXPECT_EQ(text(ks::as<KSString>(entry->objectForKey(str<"class">()))), className(c.number)) << c.name;
    EXPECT_EQ(describe(entry->objectForKey(str<"value">())), c.written) << c.name;
    id decoded = unarchiverOn(archiveOf(c.number))->decodeObjectForKey(str<"root">());
    EXPECT_EQ(className(decoded), className(c.number)) << c.name;
    EXPECT_EQ(kindOf(decoded), c.kind) << c.name;
    EXPECT_TRUE(c.number->isEqual(decoded)) << c.name << ": " << describe(decoded);
    EXPECT_EQ(describe(decoded), c.written) << c.name;
  }
}

// A number class that is none of the known kinds reads its text by the
// rule of KSNumber's initWithString:, which the same table shows.
TEST_F(KeyValueArchiving, ANumberOfAnotherClassReadsByTheTextRule) {
  struct Case {
    const char* value;
    const char* kind;
    const char* reads;
  } cases[] = {{"3", "integer s", "3"},
               {"9000000000", "integer q", "9000000000"},
               {"3.5", "double", "3.5"},
               {"12.50", "decimal", "12.5"},
               {"1e400", "decimal", "NaN"}};
  for (const Case& c : cases) {
    KSMutableDictionary* entry = KSMutableDictionary::class_()->dictionary();
    entry->setObject_forKey(str<"KSNumber">(), str<"class">());
    entry->setObject_forKey(KSString::class_()->stringWithUTF8String(c.value), str<"value">());
    id decoded = unarchiverOn(KSDictionary::class_()->dictionaryWithObject_forKey(entry, str<"n">()))
                     ->decodeObjectForKey(str<"n">());
    EXPECT_EQ(kindOf(decoded), c.kind) << c.value;
    EXPECT_EQ(describe(decoded), c.reads) << c.value;
    id made = KSNumber::class_()->alloc()->initWithString(KSString::class_()->stringWithUTF8String(c.value));
    EXPECT_EQ(kindOf(made), c.kind) << c.value;
    ks::rootFace(made)->release();
  }
}

TEST_F(KeyValueArchiving, DatesAndTheNullObjectHaveBuiltInForms) {
  auto* date = KSCalendarDate::class_()->alloc()->initWithString(str<"1998-07-14 12:00:00 +0200">())->autorelease();
  KSDictionary* archive = archiveOf(date);
  EXPECT_EQ(describe(archive->objectForKey(str<"root">())),
            describe(plist("{class = KSCalendarDate; value = \"1998-07-14 12:00:00 +0200\";}")));
  id decoded = unarchiverOn(archive)->decodeObjectForKey(str<"root">());
  ASSERT_EQ(className(decoded), "KSCalendarDate");
  EXPECT_EQ(ks::as<KSDate>(decoded)->timeIntervalSinceReferenceDate(), date->timeIntervalSinceReferenceDate());

  archive = archiveOf(OVNull::class_()->null());
  EXPECT_EQ(describe(archive->objectForKey(str<"root">())), describe(plist("{class = OVNull;}")));
  EXPECT_EQ(unarchiverOn(archive)->decodeObjectForKey(str<"root">()), static_cast<id>(OVNull::class_()->null()));
}

TEST_F(KeyValueArchiving, EachDecodeOfANestedDictionaryMakesANewObject) {
  OVKeyValueUnarchiver* reader =
      unarchiverOn(plist("{a = {class = KVANode; name = n;}; b = {class = KVANode; name = n;};}"));
  id first = reader->decodeObjectForKey(str<"a">());
  id second = reader->decodeObjectForKey(str<"b">());
  ASSERT_EQ(className(first), "KVANode");
  ASSERT_EQ(className(second), "KVANode");
  EXPECT_NE(first, second);
  EXPECT_EQ(reader->_allUnarchivedObjects->count(), 2u);
}

TEST_F(KeyValueArchiving, DelegatesWriteAndResolveReferences) {
  KVANode* shared = node("shared");
  auto* delegate = KVAReferenceDelegate::class_()->alloc()->init()->autorelease();
  delegate->nodesByName = KSDictionary::class_()->dictionaryWithObject_forKey(shared, str<"shared">());
  auto* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->setDelegate(delegate);
  archiver->encodeReferenceToObject_forKey(shared, str<"owner">());
  archiver->encodeObject_forKey(node("outer", shared), str<"tree">());
  EXPECT_EQ(describe(archiver->dictionary()->objectForKey(str<"owner">())), "ref:shared");

  OVKeyValueUnarchiver* reader = unarchiverOn(archiver->dictionary());
  EXPECT_EQ(describe(reader->decodeObjectReferenceForKey(str<"owner">())), "ref:shared");  // no delegate yet
  reader->setDelegate(delegate);
  EXPECT_EQ(reader->decodeObjectReferenceForKey(str<"owner">()), static_cast<id>(shared));
  EXPECT_EQ(reader->delegate(), static_cast<id>(delegate));
}

TEST_F(KeyValueArchiving, TheClassAllowListIsAskedBeforeAnObjectIsMade) {
  KSSetUnarchiverClassFilter([](const char* name) -> BOOL { return strcmp(name, "KVANode") != 0; });
  OVKeyValueUnarchiver* reader = unarchiverOn(plist("{a = {class = KVANode; name = n;}; b = {class = OVNull;};}"));
  id refused = reader->decodeObjectForKey(str<"a">());
  id allowed = reader->decodeObjectForKey(str<"b">());
  KSSetUnarchiverClassFilter(nullptr);
  EXPECT_EQ(refused, nil);
  EXPECT_EQ(allowed, static_cast<id>(OVNull::class_()->null()));
  EXPECT_EQ(reader->_allUnarchivedObjects->count(), 1u);
}

// Decoded children are recorded before their parents; both passes run
// from the last recorded to the first, each object seeing its own entries.
TEST_F(KeyValueArchiving, FinishAndAwakePassesRunLastToFirstOncePerObject) {
  KSDictionary* archive = archiveOf(node("root", node("middle", node("leaf"))));
  archive = KSMutableDictionary::class_()->dictionaryWithDictionary(archive);
  ks::as<KSMutableDictionary>(archive)->setObject_forKey(
      ks::as<KSDictionary>(archiveOf(node("second"))->objectForKey(str<"root">())), str<"other">());
  OVKeyValueUnarchiver* reader = unarchiverOn(archive);
  reader->retain();
  id root = reader->decodeObjectForKey(str<"root">());
  ASSERT_NE(root, nil);
  ASSERT_NE(reader->decodeObjectForKey(str<"other">()), nil);
  reader->finishInitializationOfObjects();
  EXPECT_EQ(passLog(), (std::vector<std::string>{"finish second reads second", "finish root reads root",
                                                 "finish middle reads middle", "finish leaf reads leaf"}));
  passLog().clear();
  reader->awakeObjects();
  EXPECT_EQ(passLog(), (std::vector<std::string>{"awake second", "awoke second", "awake root", "awake middle",
                                                 "awake leaf", "awoke leaf", "awoke middle", "awoke root"}));
  EXPECT_EQ(reader->_propertyList, nil);
  EXPECT_EQ(reader->_awakenedObjects, nullptr);
  // Outside the awake pass there is no record to consult: nothing happens.
  passLog().clear();
  reader->ensureObjectAwake(root);
  EXPECT_TRUE(passLog().empty());
  reader->release();
}

}  // namespace

}  // namespace key_value_archiving_test
