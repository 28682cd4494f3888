// Element IDs: the edits on VLElementIDString and the same edits on any
// mutable string, byte-prefix and equality comparisons, the two range
// errors, and an archive round trip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

namespace {

VLElementIDString* elementID(const char* start) {
  return KSAutorelease(VLElementIDString::class_()->alloc()->initWithCString(start));
}

enum class Edit { AppendZero, AppendNil, AppendName, Increment, DeleteLast, DeleteAll };

void apply(KSMutableString* target, Edit edit) {
  switch (edit) {
    case Edit::AppendZero: target->appendZeroElementIDComponent(); break;
    case Edit::AppendNil: target->appendElementIDComponent(nil); break;
    case Edit::AppendName: target->appendElementIDComponent(S("row")); break;
    case Edit::Increment: target->incrementLastElementIDComponent(); break;
    case Edit::DeleteLast: target->deleteLastElementIDComponent(); break;
    case Edit::DeleteAll: target->deleteAllElementIDComponents(); break;
  }
}

// The same edits as a page walk makes them (the context's way): the three
// edits of the walk change the buffer in place where they can.
void applyAsWalk(VLElementIDString* target, Edit edit) {
  switch (edit) {
    case Edit::AppendZero: vl::appendZeroElementIDComponentTo(target); break;
    case Edit::Increment: vl::incrementLastElementIDComponentOf(target); break;
    case Edit::DeleteLast: vl::deleteLastElementIDComponentOf(target); break;
    default: apply(target, edit); break;
  }
}

struct EditCase {
  const char* start;
  Edit edit;
  const char* expected;
} const kEdits[] = {
    {"", Edit::AppendZero, "0"},          {"0", Edit::AppendZero, "0.0"},      {"0", Edit::AppendNil, "0."},
    {"0.3", Edit::AppendName, "0.3.row"}, {"0", Edit::Increment, "1"},         {"9", Edit::Increment, "10"},
    {"0.9", Edit::Increment, "0.10"},     {"0.99", Edit::Increment, "0.100"},  {"1.19", Edit::Increment, "1.20"},
    {"1.99", Edit::Increment, "1.100"},   {"", Edit::Increment, "0"},          {"0.row", Edit::Increment, "0.row0"},
    {"0.1.2", Edit::DeleteLast, "0.1"},   {"0", Edit::DeleteLast, ""},         {"", Edit::DeleteLast, ""},
    {"0.1.2", Edit::DeleteAll, ""},
};

TEST(VLElementIDString, EditsWorkOnTheEndOfTheID) {
  for (const EditCase& c : kEdits) {
    VLElementIDString* eid = elementID(c.start);
    apply(eid, c.edit);
    EXPECT_EQ(text(eid), c.expected) << "from \"" << c.start << "\" edit " << static_cast<int>(c.edit);
    EXPECT_EQ(eid->length(), strlen(c.expected)) << "from \"" << c.start << "\"";
    EXPECT_EQ(eid->_cStringData->length(), strlen(c.expected) + 1) << "the NUL follows the text";
    VLElementIDString* walked = elementID(c.start);
    applyAsWalk(walked, c.edit);
    EXPECT_EQ(text(walked), c.expected) << "walk's edit from \"" << c.start << "\" edit " << static_cast<int>(c.edit);
    EXPECT_EQ(walked->_cStringData->length(), strlen(c.expected) + 1) << "walk's edit from \"" << c.start << "\"";
  }
}

// The walk's increment made several times over is that many single ones,
// a carry into a new digit and a last component that is no number
// included; none at all leaves the ID as it was.
TEST(VLElementIDString, SeveralIncrementsAtOnceAreThatManySingleOnes) {
  struct Case {
    const char* start;
    uint32_t times;
  } const cases[] = {{"0.7", 5}, {"0.1.98", 3}, {"", 3}, {"0.row", 2}, {"4", 0}, {"0.9", 1}, {"3", 1200}};
  for (const Case& c : cases) {
    KSMutableString* plain = KSMutableString::class_()->stringWithCString(c.start);
    for (uint32_t i = 0; i < c.times; i++) plain->incrementLastElementIDComponent();
    VLElementIDString* walked = elementID(c.start);
    vl::incrementLastElementIDComponentOf(walked, c.times);
    EXPECT_EQ(text(walked), text(plain)) << "\"" << c.start << "\" " << c.times << " times";
    EXPECT_EQ(walked->_cStringData->length(), plain->length() + 1) << "\"" << c.start << "\" " << c.times << " times";
  }
}

TEST(VLElementIDString, EveryMutableStringEditsAlike) {
  for (const EditCase& c : kEdits) {
    KSMutableString* plain = KSMutableString::class_()->stringWithCString(c.start);
    apply(plain, c.edit);
    EXPECT_EQ(text(plain), c.expected) << "from \"" << c.start << "\" edit " << static_cast<int>(c.edit);
  }
}

// A walk deep and wide enough that the buffer grows several times, and
// shrinks back, between edits made in place: after every edit the ID reads
// as a plain mutable string edited alike, with its NUL right after it.
TEST(VLElementIDString, LongWalksGrowAndShrinkTheBufferInStep) {
  VLElementIDString* eid = elementID("");
  VLElementIDString* walked = elementID("");
  KSMutableString* plain = KSMutableString::class_()->stringWithCString("");
  std::vector<Edit> walk;
  for (int depth = 0; depth < 40; depth++) {
    walk.push_back(depth % 7 == 3 ? Edit::AppendName : Edit::AppendZero);
    for (int i = 0; i < 12; i++) walk.push_back(Edit::Increment);
  }
  for (int depth = 0; depth < 40; depth++) walk.push_back(Edit::DeleteLast);
  walk.push_back(Edit::AppendZero);
  for (int i = 0; i < 1005; i++) walk.push_back(Edit::Increment);
  walk.push_back(Edit::AppendZero);
  walk.push_back(Edit::DeleteAll);
  walk.push_back(Edit::AppendZero);
  for (size_t step = 0; step < walk.size(); step++) {
    apply(eid, walk[step]);
    applyAsWalk(walked, walk[step]);
    apply(plain, walk[step]);
    ASSERT_EQ(text(eid), text(plain)) << "after step " << step;
    ASSERT_EQ(text(walked), text(plain)) << "walk's edit, after step " << step;
    ASSERT_EQ(walked->_cStringData->length(), plain->length() + 1) << "walk's edit, after step " << step;
    ASSERT_EQ(static_cast<const char*>(walked->_cStringData->bytes())[plain->length()], '\0') << "after step " << step;
    ASSERT_EQ(eid->_cStringData->length(), plain->length() + 1) << "after step " << step;
    ASSERT_EQ(static_cast<const char*>(eid->_cStringData->bytes())[plain->length()], '\0') << "after step " << step;
  }
  EXPECT_EQ(text(eid), "0");
}

TEST(VLElementIDString, ComparesBytesWithOtherStrings) {
  struct Case {
    const char* id;
    const char* other;
    BOOL prefix, equal;
  } cases[] = {
      {"0.1.2", "0.1", YES, NO}, {"0.10", "0.1", YES, NO},  // a byte prefix, not a component prefix
      {"0.1", "", YES, NO},      {"0.2", "0.1", NO, NO},  {"0.1", "0.1", YES, YES}, {"0", "0.1", NO, NO},
  };
  for (const Case& c : cases) {
    VLElementIDString* eid = elementID(c.id);
    KSString* other = S(c.other);
    EXPECT_EQ(eid->hasPrefix(other), c.prefix) << c.id << " / " << c.other;
    EXPECT_EQ(eid->isEqualToString(other), c.equal) << c.id << " / " << c.other;
    EXPECT_EQ(eid->isEqual(other), c.equal) << c.id << " / " << c.other;
  }
  VLElementIDString* eid = elementID("0.4.1");
  EXPECT_EQ(eid->hash(), S("0.4.1")->hash());
  EXPECT_TRUE(S("0.4.1")->isEqual(eid));
  EXPECT_FALSE(eid->hasPrefix(nil));
  EXPECT_FALSE(eid->isEqual(KSNumber::class_()->numberWithInt(0)));
}

// Stands in for the ID's own text methods while a case runs.
const char* shownBytes(VLElementIDString*, SEL) { return "9.9"; }
uint32_t shownLength(VLElementIDString*, SEL) { return 3; }

// A link's URL reads the ID's text from its buffer only while the class
// answers the text methods with its own: methods put in their place are
// the ones that answer.
TEST(VLElementIDString, ItsBytesAreTheTextMethodsAnswers) {
  VLElementIDString* eid = elementID("0.4.1");
  vl::incrementLastElementIDComponentOf(eid);
  const char* bytes = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(vl::elementIDBytes(eid, &bytes, &length));
  EXPECT_EQ(std::string(bytes, length), "0.4.2");
  obrt_method_list* replaced = ks::makeMethodList(
      {ks::method<shownBytes>("_fastCStringContents"), ks::method<shownLength>("cStringLength")});
  class_addMethods(VLElementIDString::class_(), replaced);
  bool read = vl::elementIDBytes(eid, &bytes, &length);
  std::string shown = read ? std::string(bytes, length) : "";
  class_removeMethods(VLElementIDString::class_(), replaced);
  free(replaced);
  EXPECT_TRUE(read);
  EXPECT_EQ(shown, "9.9");
  ASSERT_TRUE(vl::elementIDBytes(eid, &bytes, &length));
  EXPECT_EQ(std::string(bytes, length), "0.4.2");
}

TEST(VLElementIDString, ReadsOutsideTheTextRaise) {
  VLElementIDString* eid = elementID("0.1");
  EXPECT_EQ(eid->characterAtIndex(2), '1');
  EXPECT_EQ(vltest::raised([&] { eid->characterAtIndex(3); }),
            "KSRangeException: [VLElementIDString characterAtIndex]: Out of bounds");
  char buffer[8];
  KSRange rest{};
  eid->getCString_maxLength_range_remainingRange(buffer, 2, KSRange{1, 2}, &rest);
  EXPECT_STREQ(buffer, ".1");
  EXPECT_EQ(rest.location, 3u);
  EXPECT_EQ(rest.length, 0u);
  EXPECT_EQ(vltest::raised([&] { eid->getCString_maxLength_range_remainingRange(buffer, 8, KSRange{2, 2}, &rest); }),
            "KSRangeException: <VLElementIDString>: Range (2, 2) passed to getCString:maxLength:range:remainingRange: "
            "out of bounds (0, 3).");
}

TEST(VLElementIDString, TextEditsAndArchivesKeepTheBuffer) {
  VLElementIDString* eid = elementID("0.12.3");
  eid->replaceCharactersInRange_withString(KSRange{2, 2}, S("7"));
  EXPECT_EQ(text(eid), "0.7.3");
  eid->incrementLastElementIDComponent();
  EXPECT_EQ(text(eid), "0.7.4");
  KSString* copy = ks::as<KSString>(eid->copy());
  EXPECT_FALSE(copy->isKindOfClass(VLElementIDString::class_())) << "a copy is a plain string";
  EXPECT_EQ(text(copy), "0.7.4");
  KSRelease(copy);
  id read = KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(eid));
  ASSERT_TRUE(ks::rootFace(read)->isKindOfClass(VLElementIDString::class_()));
  VLElementIDString* back = ks::as<VLElementIDString>(read);
  EXPECT_EQ(text(back), "0.7.4");
  back->incrementLastElementIDComponent();
  EXPECT_EQ(text(back), "0.7.5");
}

}  // namespace
