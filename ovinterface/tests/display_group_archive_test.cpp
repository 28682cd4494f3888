// The display group in a typed stream: round trips, archives written in the
// layouts of versions 221, 261, 269 and 270 read with their defaults, and
// archives of a later version, cut short or holding the wrong kinds.
// (DGOldGroup's version is set for each archive and put back to 0.)
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_test_support.h"

// Writes a display group in the layout of its class version, archived
// under the name "OVDisplayGroup": every flag byte 1 but
// selectsFirstObjectAfterFetch's, local keys ("extra"), and the qualifier
// only from version 270.
struct DGOldGroup : KSObject {
  KS_CLASS_FACE(DGOldGroup)
  id _source;  // not retained: the test keeps it
  id _orderings;
  id _qualifier;
  id _slot;  // what the data source's place holds when set (wrong kinds)
};

namespace {

void encodeOld(DGOldGroup* self, SEL, KSCoder* coder) {
  int version = class_getVersion(DGOldGroup::class_());
  coder->encodeConditionalObject(self->_slot ? self->_slot : self->_source);
  coder->encodeConditionalObject(nil);
  coder->encodeConditionalObject(nil);
  coder->encodeObject(self->_orderings);
  if (version > 269) coder->encodeObject(self->_qualifier);
  if (version <= 221) {
    for (int i = 0; i < 4; i++) coder->_encodeByte(1);
  } else {
    coder->_encodeByte(1);
    coder->_encodeByte(1);
  }
  coder->_encodeByte(0);
  if (version > 261) coder->_encodeByte(1);
  coder->encodeObject(KSArray::class_()->arrayWithObject(ks::str<"extra">()));
  if (version <= 261) {
    int32_t dropped = 7;
    coder->encodeValueOfObrtType_at("i", &dropped);
  }
}

}  // namespace

KS_CLASS_DEFINITION(DGOldGroup, KSObject);
KS_REGISTER_CLASS(DGOldGroup, {ks::method<encodeOld>("encodeWithCoder:")}, {}, {});

namespace {

using ovitest::names;
using ovitest::S;

class DisplayGroupArchive : public ovitest::DisplayGroupTest {
 protected:
  // The archive of root, with DGOldGroup written as "OVDisplayGroup".
  KSData* archive(id root) {
    KSMutableData* data = KSMutableData::class_()->data();
    KSArchiver* archiver = KSArchiver::class_()->alloc()->initForWritingWithMutableData(data)->autorelease();
    archiver->encodeClassName_intoClassName(S("DGOldGroup"), S("OVDisplayGroup"));
    archiver->encodeRootObject(root);
    return archiver->archiverData();
  }
  // The group that the archive's root array holds last, or nil.
  OVDisplayGroup* groupIn(KSData* data, KSArray** root = nullptr) {
    auto* read = ks::as<KSArray>(KSUnarchiver::class_()->unarchiveObjectWithData(data));
    if (root) *root = read;
    return read ? ks::as<OVDisplayGroup>(read->lastObject()) : nullptr;
  }
  // The reason of what body raised, "" when nothing.
  std::string raised(std::function<void()> body) {
    std::string reason;
    KS_DURING
      body();
    KS_HANDLER
      reason = ovitest::text(localException->reason());
      if (reason.empty()) reason = "(raised)";
    KS_ENDHANDLER
    return reason;
  }
};

TEST_F(DisplayGroupArchive, RoundTripsThroughTheTypedStream) {
  struct Case {
    const char* name;
    bool flags;
    bool orderAndFilter;
  } cases[] = {{"every flag, orderings and a qualifier", true, true}, {"no flag, nothing", false, false}};
  KSMutableDictionary* delegateStandIn = KSMutableDictionary::class_()->dictionary();
  for (const Case& c : cases) {
    group->setFetchesOnLoad(c.flags);
    group->setValidatesChangesImmediately(c.flags);
    group->setSelectsFirstObjectAfterFetch(c.flags);
    group->setUsesOptimisticRefresh(c.flags);
    group->setSortOrderings(c.orderAndFilter ? ovitest::orderedBy("age") : nil);
    group->setQualifier(c.orderAndFilter ? OVQualifier::class_()->qualifierWithQualifierFormat(S("age > 2")) : nil);
    group->setLocalKeys(c.orderAndFilter ? KSArray::class_()->arrayWithObject(S("extra")) : nil);
    group->setDelegate(delegateStandIn);
    // The data source and the delegate are conditional: the root holds them.
    KSData* data = archive(KSArray::class_()->arrayWithObjects(source, delegateStandIn, group));
    ovitest::keepAsSeed(data, c.flags ? "version-270-full" : "version-270-empty");
    KSArray* root = nullptr;
    OVDisplayGroup* read = groupIn(data, &root);
    ASSERT_NE(read, nullptr) << c.name;
    EXPECT_EQ(read->dataSource(), root->objectAtIndex(0)) << c.name;
    EXPECT_EQ(read->delegate(), root->objectAtIndex(1)) << c.name;
    EXPECT_EQ(bool(read->fetchesOnLoad()), c.flags) << c.name;
    EXPECT_EQ(bool(read->validatesChangesImmediately()), c.flags) << c.name;
    EXPECT_EQ(bool(read->selectsFirstObjectAfterFetch()), c.flags) << c.name;
    EXPECT_EQ(bool(read->usesOptimisticRefresh()), c.flags) << c.name;
    EXPECT_EQ(read->sortOrderings() != nil, c.orderAndFilter) << c.name;
    EXPECT_EQ(read->qualifier() != nil, c.orderAndFilter) << c.name;
    EXPECT_EQ(read->localKeys()->count(), c.orderAndFilter ? 1u : 0u) << c.name;
    // Only the first stage ran; awaking finishes and fetches on load.
    EXPECT_FALSE(read->_flags & OVDisplayGroup::kInitialized) << c.name;
    read->awakeFromNib();
    EXPECT_TRUE(read->_flags & OVDisplayGroup::kInitialized) << c.name;
    endOfEvent();
    EXPECT_EQ(read->allObjects()->count(), c.flags ? 5u : 0u) << c.name;
    if (c.orderAndFilter) {
      EXPECT_EQ(names(read->displayedObjects()), "Bob,Ann,Eve,Cid") << c.name;
    }
    read->setDelegate(nil);
  }
  group->setDelegate(nil);
  // Without the root holding them, the conditional objects read as nil.
  OVDisplayGroup* alone = ks::as<OVDisplayGroup>(
      KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(group)));
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->dataSource(), nil);
}

// Every flag byte the old layouts hold is 1 but selectsFirstObjectAfterFetch's.
TEST_F(DisplayGroupArchive, OlderVersionsReadWithTheirDefaults) {
  struct Case {
    int version;
    bool fetchesOnLoad, validates, optimistic, qualifier;
  } cases[] = {
      {221, false, false, false, false},
      {261, true, true, false, false},
      {269, true, true, true, false},
      {270, true, true, true, true},
  };
  for (const Case& c : cases) {
    class_setVersion(DGOldGroup::class_(), c.version);
    DGOldGroup* old = DGOldGroup::class_()->alloc()->init()->autorelease();
    old->_source = source;
    old->_orderings = ovitest::orderedBy("name", false);
    old->_qualifier = OVQualifier::class_()->qualifierWithQualifierFormat(S("age > 4"));
    KSData* data = archive(KSArray::class_()->arrayWithObjects(source, old));
    ovitest::keepAsSeed(data, ("version-" + std::to_string(c.version)).c_str());
    KSArray* root = nullptr;
    OVDisplayGroup* read = groupIn(data, &root);
    ASSERT_NE(read, nullptr) << c.version;
    EXPECT_EQ(read->dataSource(), root->objectAtIndex(0)) << c.version;
    EXPECT_EQ(bool(read->fetchesOnLoad()), c.fetchesOnLoad) << c.version;
    EXPECT_EQ(bool(read->validatesChangesImmediately()), c.validates) << c.version;
    EXPECT_FALSE(read->selectsFirstObjectAfterFetch()) << c.version;
    EXPECT_EQ(bool(read->usesOptimisticRefresh()), c.optimistic) << c.version;
    EXPECT_EQ(read->qualifier() != nil, c.qualifier) << c.version;
    EXPECT_EQ(read->sortOrderings()->count(), 1u) << c.version;
    EXPECT_EQ(ovitest::text(ks::as<KSString>(read->localKeys()->lastObject())), "extra") << c.version;
    read->setObjectArray(people);
    EXPECT_EQ(names(read->displayedObjects()), c.qualifier ? "Eve,Cid,Ann" : "Eve,Dee,Cid,Bob,Ann") << c.version;
  }
  class_setVersion(DGOldGroup::class_(), 0);
}

// A later version, every cut of a good archive and wrong kinds: a clear
// exception, never a crash.
TEST_F(DisplayGroupArchive, BadArchivesRaiseOrReadAsNone) {
  class_setVersion(DGOldGroup::class_(), 271);
  DGOldGroup* later = DGOldGroup::class_()->alloc()->init()->autorelease();
  later->_source = source;
  KSData* newer = archive(KSArray::class_()->arrayWithObjects(source, later));
  ovitest::keepAsSeed(newer, "version-271");
  EXPECT_NE(raised([&] { groupIn(newer); }).find("archive version 271 is newer than 270"), std::string::npos);

  // Each wrong kind raises, naming the kind wanted.
  class_setVersion(DGOldGroup::class_(), 270);
  struct Kind {
    const char* name;
    id slot, orderings, qualifier;
    const char* reason;
  } kinds[] = {
      {"wrong-data-source", S("not a data source"), nil, nil, "is not a kind of OVDataSource"},
      {"wrong-orderings", nil, S("not orderings"), nil, "is not a kind of KSArray"},
      {"wrong-qualifier", nil, nil, KSArray::class_()->array(), "is not a kind of OVQualifier"},
  };
  for (const Kind& k : kinds) {
    DGOldGroup* wrong = DGOldGroup::class_()->alloc()->init()->autorelease();
    wrong->_slot = k.slot;
    wrong->_orderings = k.orderings;
    wrong->_qualifier = k.qualifier;
    KSData* data = archive(KSArray::class_()->arrayWithObjects(k.slot ? k.slot : S("x"), wrong));
    ovitest::keepAsSeed(data, k.name);
    EXPECT_NE(raised([&] { groupIn(data); }).find(k.reason), std::string::npos) << k.name;
  }
  class_setVersion(DGOldGroup::class_(), 0);

  KSData* good = KSArchiver::class_()->archivedDataWithRootObject(KSArray::class_()->arrayWithObjects(source, group));
  // Each cut raises, but for those too short to hold the stream's header,
  // which read as nothing; none gives a group.
  uint32_t longestQuiet = 0, groupsRead = 0;
  for (uint32_t length = 0; length < good->length(); length++) {
    KSData* cut = KSData::class_()->dataWithBytes_length(good->bytes(), length);
    OVDisplayGroup* read = nullptr;
    if (raised([&] { read = groupIn(cut); }).empty()) longestQuiet = length;
    if (read) groupsRead++;
  }
  EXPECT_EQ(groupsRead, 0u);
  EXPECT_LT(longestQuiet, 16u);
}

}  // namespace
