// OVAspectConnector: its label, its ends, taking the connection away,
// replacing either end, its "@@" record and the input it refuses.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVLayoutConnector.h"
#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/KSTextField.h"

// Reads a connector's record in its place: two objects, nothing more.
struct AssocConnectorRecord : KSObject {
  KS_CLASS_FACE(AssocConnectorRecord)
};

namespace {

using ks::str;
using ovitest::raised;
using ovitest::S;
using ovitest::text;
using C = OVAspectConnector;

id recordedAssociation = nil;
std::string recordedName;

id readRecord(AssocConnectorRecord* self, SEL, KSCoder* coder) {
  ks::DecodedObject read[2];
  coder->decodeValuesOfObrtTypes("@@", &read[0].object, &read[1].object);
  recordedAssociation = read[0].object;
  recordedName = ovitest::text(ks::as<KSString>(read[1].object));
  return self;
}

class AspectConnector : public ovitest::DisplayGroupTest {
 protected:
  void SetUp() override {
    ovitest::DisplayGroupTest::SetUp();
    f = ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 80, 20))->autorelease());
    association = OVControlAssociation::class_()->alloc()->initWithObject(f)->autorelease();
    association->bindAspect_displayGroup_key(S("value"), group, S("name"));
    connector = C::class_()->alloc()->initWithAssociation_aspectName(association, S("value"))->autorelease();
  }
  KSTextField* f = nullptr;
  OVAssociation* association = nullptr;
  C* connector = nullptr;
};

}  // namespace

KS_CLASS_DEFINITION(AssocConnectorRecord, KSObject);
KS_REGISTER_CLASS(AssocConnectorRecord, {ks::method<readRecord>("initWithCoder:")});

namespace {

TEST_F(AspectConnector, EndsAndLabel) {
  EXPECT_EQ(text(connector->label()), "value: name");
  EXPECT_EQ(connector->source(), static_cast<id>(f));
  EXPECT_EQ(connector->destination(), group);
  EXPECT_EQ(text(connector->destinationKey()), "name");
  EXPECT_EQ(connector->association(), association);
  EXPECT_EQ(text(connector->aspectName()), "value");
  connector->establishConnection();
  EXPECT_TRUE(association->_isConnected);
  association->breakConnection();
  connector->removed();
  EXPECT_EQ(association->displayGroupForAspect(S("value")), nil);
  EXPECT_EQ(association->displayGroupKeyForAspect(S("value")), nil);
  EXPECT_EQ(text(connector->label()), "value: *nil*");
}

// Either end may be replaced; an object that is neither changes nothing.
TEST_F(AspectConnector, ReplacingEitherEnd) {
  OVDisplayGroup* other = OVDisplayGroup::class_()->alloc()->init()->autorelease();
  KSTextField* g =
      ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 8, 8))->autorelease());
  connector->replaceObject_withObject(people, other);
  EXPECT_EQ(connector->destination(), group);
  EXPECT_EQ(connector->source(), static_cast<id>(f));
  connector->replaceObject_withObject(group, other);
  EXPECT_EQ(connector->destination(), other);
  EXPECT_EQ(text(connector->destinationKey()), "name");
  connector->replaceObject_withObject(f, g);
  EXPECT_EQ(connector->source(), static_cast<id>(g));
  EXPECT_EQ(connector->destination(), other);
  // Connected, the association moves with its ends.
  connector->establishConnection();
  connector->replaceObject_withObject(other, group);
  EXPECT_TRUE(association->_isConnected);
  EXPECT_EQ(OVAssociation::class_()->_associationForObject(g), association);
  association->breakConnection();
}

// One record of two objects: the association and the name; read back, the
// connector holds the association read with it.
TEST_F(AspectConnector, ArchivesAsOneRecordOfTwoObjects) {
  KSArray* root = KSArray::class_()->arrayWithObjects(f, group, association, connector);
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(root);
  ovitest::keepAsSeed(archive, "layout-connector");
  auto* read = ks::as<KSArray>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(read, nil);
  auto* back = ks::as<C>(read->objectAtIndex(3));
  EXPECT_EQ(back->association(), read->objectAtIndex(2));
  EXPECT_EQ(text(back->label()), "value: name");
  EXPECT_EQ(back->destination(), read->objectAtIndex(1));
  EXPECT_EQ(back->source(), read->objectAtIndex(0));
  KSUnarchiver::class_()->decodeClassName_asClassName(str<"OVAspectConnector">(), str<"AssocConnectorRecord">());
  std::string reason =
      raised([&] { read = ks::as<KSArray>(KSUnarchiver::class_()->unarchiveObjectWithData(archive)); });
  KSUnarchiver::class_()->decodeClassName_asClassName(str<"OVAspectConnector">(), str<"OVAspectConnector">());
  ASSERT_EQ(reason, "");
  EXPECT_EQ(recordedAssociation, read->objectAtIndex(2));
  EXPECT_EQ(recordedName, "value");
}

// No association, an aspect its class lacks, or a record of the wrong
// kind: a clear exception and no connector.
TEST_F(AspectConnector, BadInputRaises) {
  EXPECT_NE(
      raised([&] { C::class_()->alloc()->initWithAssociation_aspectName(nil, S("value")); }).find("no association"),
      std::string::npos);
  EXPECT_NE(raised([&] {
              C::class_()->alloc()->initWithAssociation_aspectName(association, S("colour"));
            }).find("OVControlAssociation has no aspect colour"),
            std::string::npos);
  EXPECT_NE(raised([&] { C::class_()->alloc()->initWithAssociation_aspectName(association, nil); }), "");
  // The association's place taken by a group.
  C* wrong = C::class_()->alloc()->initWithAssociation_aspectName(association, S("value"))->autorelease();
  wrong->_association = reinterpret_cast<OVAssociation*>(KSRetain(group));
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(KSArray::class_()->arrayWithObjects(group, wrong));
  ovitest::keepAsSeed(archive, "layout-connector-wrong-kind");
  wrong->_association = association;  // its own hold on the association was never let go
  KSRelease(group);
  EXPECT_NE(raised([&] { KSUnarchiver::class_()->unarchiveObjectWithData(archive); }).find("OVAssociation"),
            std::string::npos);
}

}  // namespace
