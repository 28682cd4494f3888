// The association base and the association classes' descriptions: the
// default association of real kit objects and of display groups, the
// classes listed for an object, a class loaded later, binding and
// connecting (retains and observations in step, also across a rebinding),
// the value operations on aspects with and without keys, the archive and
// the description.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVPopUpAssociation.h"
#include "ovinterface/OVTableViewAssociation.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSComboBox.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/KSTextView.h"
#include "runtime/obrt.h"

// Reads an association's first record in its place: the object and the
// count, nothing more.
struct AssocFirstRecord : KSObject {
  KS_CLASS_FACE(AssocFirstRecord)
};

// Writes what a case gives under an association's name: the object and a
// count, then records of three objects.
struct AssocForgedArchive : KSObject {
  KS_CLASS_FACE(AssocForgedArchive)
};

namespace {

id firstRecordObject = nil;
int32_t firstRecordCount = -1;

id readFirstRecord(AssocFirstRecord* self, SEL, KSCoder* coder) {
  ks::DecodedObject object;
  coder->decodeValuesOfObrtTypes("@i", &object.object, &firstRecordCount);
  firstRecordObject = object.object;
  return self;
}

struct Forgery {
  id object;
  int32_t count;
  std::vector<std::array<id, 3>> records;
};
const Forgery* forgery = nullptr;

void writeForgery(AssocForgedArchive*, SEL, KSCoder* coder) {
  id object = forgery->object;
  int32_t count = forgery->count;
  coder->encodeValuesOfObrtTypes("@i", &object, &count);
  for (const auto& record : forgery->records) {
    id a = record[0], g = record[1], k = record[2];
    coder->encodeValuesOfObrtTypes("@@@", &a, &g, &k);
  }
}

}  // namespace

KS_CLASS_DEFINITION(AssocFirstRecord, KSObject);
KS_REGISTER_CLASS(AssocFirstRecord, {ks::method<readFirstRecord>("initWithCoder:")});
KS_CLASS_DEFINITION(AssocForgedArchive, KSObject);
KS_REGISTER_CLASS(AssocForgedArchive, {ks::method<writeForgery>("encodeWithCoder:")});

namespace {

using ks::str;
using ovitest::associationOf;
using ovitest::classNames;
using ovitest::raised;
using ovitest::S;
using ovitest::text;
using M = OVAssociation;

class Associations : public ovitest::DisplayGroupTest {
 protected:
  KSTextField* field() {
    return ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 80, 20))->autorelease());
  }
  OVDisplayGroup* newGroup(OVDataSource* dataSource) {
    OVDisplayGroup* made = OVDisplayGroup::class_()->alloc()->init()->autorelease();
    made->setDataSource(dataSource);
    return made;
  }
  int observations(M* association, OVDisplayGroup* observed) {
    KSArray* observers = OVObserverCenter::class_()->observersForObject(observed);
    int n = 0;
    for (uint32_t i = 0, c = observers ? observers->count() : 0; i < c; i++)
      if (observers->objectAtIndex(i) == static_cast<id>(association)) n++;
    return n;
  }
};

std::string nameOf(Class cls) { return cls ? class_getName(cls) : "(none)"; }

// Each kit object gets the default the classes' table gives; the others
// none, since no class raises its priority for them.
TEST_F(Associations, DefaultsForRealKitObjects) {
  KSRect frame = KSMakeRect(0, 0, 100, 40);
  struct Case {
    const char* object;
    std::function<id()> make;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"text field", [&] { return KSTextField::class_()->alloc()->initWithFrame(frame)->autorelease(); },
       "OVControlAssociation"},
      {"form cell", [&] { return KSFormCell::class_()->alloc()->initTextCell(S("Name"))->autorelease(); },
       "OVActionCellAssociation"},
      {"combo box", [&] { return KSComboBox::class_()->alloc()->initWithFrame(frame)->autorelease(); },
       "OVComboBoxAssociation"},
      {"pop-up button", [&] { return KSPopUpButton::class_()->alloc()->initWithFrame(frame)->autorelease(); },
       "OVPopUpAssociation"},
      {"matrix", [&] { return KSMatrix::class_()->alloc()->initWithFrame(frame)->autorelease(); },
       "OVMatrixAssociation"},
      {"browser", [&] { return KSBrowser::class_()->alloc()->initWithFrame(frame)->autorelease(); },
       "OVRecursiveBrowserAssociation"},
      {"table column", [&] { return KSTableColumn::class_()->alloc()->initWithIdentifier(S("name"))->autorelease(); },
       "OVColumnAssociation"},
      {"text view", [&] { return KSTextView::class_()->alloc()->initWithFrame(frame)->autorelease(); },
       "OVTextAssociation"},
      {"table view", [&] { return KSTableView::class_()->alloc()->initWithFrame(frame)->autorelease(); }, "(none)"},
      {"button", [&] { return KSButton::class_()->alloc()->initWithFrame(frame)->autorelease(); }, "(none)"},
      {"plain view", [&] { return KSView::class_()->alloc()->initWithFrame(frame)->autorelease(); }, "(none)"},
      {"nil", [] { return id(nil); }, "(none)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nameOf(M::class_()->defaultAssociationForObject(c.make())), c.expected) << c.object;
  // The combo box's 1.1 beats the control association's 1.0, which is
  // also usable with it.
  id combo = cases[2].make();
  EXPECT_FLOAT_EQ(OVControlAssociation::class_()->priorityForUseWithObject(combo), 1.0f);
  EXPECT_FLOAT_EQ(associationOf("OVComboBoxAssociation")->priorityForUseWithObject(combo), 1.1f);
}

// Of two classes at 1.0 for a group, the one later in the class list wins:
// the test reads the list rather than assume its order.
TEST_F(Associations, DefaultsForDisplayGroupsSettleTiesByTheClassList) {
  KSArray* list = M::class_()->_associationClasses();
  auto later = [&](const char* a, const char* b) {
    uint32_t ia = list->indexOfObjectIdenticalTo(reinterpret_cast<id>(obrt_getClass(a)));
    uint32_t ib = list->indexOfObjectIdenticalTo(reinterpret_cast<id>(obrt_getClass(b)));
    return std::string(ia > ib ? a : b);
  };
  OVDetailDataSource* detail =
      OVDetailDataSource::class_()->alloc()->initWithMasterDataSource_detailKey(source, S("friends"))->autorelease();
  struct Case {
    const char* dataSource;
    OVDataSource* given;
    const char* tied;
  };
  for (const Case& c :
       {Case{"none", nil, "OVMasterDetailAssociation"}, Case{"detail", detail, "OVMasterDetailAssociation"},
        Case{"another", source, "OVMasterPeerAssociation"}}) {
    OVDisplayGroup* g = newGroup(c.given);
    EXPECT_FLOAT_EQ(associationOf(c.tied)->priorityForUseWithObject(g), 1.0f) << c.dataSource;
    EXPECT_FLOAT_EQ(associationOf("OVMasterCopyAssociation")->priorityForUseWithObject(g), 1.0f) << c.dataSource;
    EXPECT_EQ(nameOf(M::class_()->defaultAssociationForObject(g)), later("OVMasterCopyAssociation", c.tied))
        << c.dataSource;
    // The detail selection stays at 0.5: listed, never the default.
    EXPECT_NE(classNames(M::class_()->associationClassesForObject(g)).find("OVDetailSelectionAssociation"),
              std::string::npos)
        << c.dataSource;
  }
}

// The table view association is usable but left at 0.5, and removes the
// four classes it supersedes though they are usable with a table view.
TEST_F(Associations, ClassesForObjectDropTheSuperseded) {
  KSRect frame = KSMakeRect(0, 0, 100, 40);
  id table = KSTableView::class_()->alloc()->initWithFrame(frame)->autorelease();
  EXPECT_EQ(classNames(M::class_()->associationClassesForObject(table)), "OVTableViewAssociation");
  EXPECT_EQ(ovitest::sortedClassNames(M::class_()->allAssociationClassesForObject(table)),
            "OVActionAssociation,OVActionInsertionAssociation,OVControlAssociation,OVPickTextAssociation,"
            "OVTableViewAssociation");
  EXPECT_EQ(M::class_()->defaultAssociationForObject(table), nil);
  // A superseded class leaves even when it ranks higher than the one
  // superseding it: the pop-up association (1.0) drops the control
  // association; the radio matrix association (0.5) drops it too.
  id popUp = KSPopUpButton::class_()->alloc()->initWithFrame(frame)->autorelease();
  id combo = KSComboBox::class_()->alloc()->initWithFrame(frame)->autorelease();
  EXPECT_EQ(classNames(M::class_()->associationClassesForObject(combo)).find("OVControlAssociation,"),
            std::string::npos);
  EXPECT_EQ(ovitest::sortedClassNames(M::class_()->associationClassesForObject(popUp)),
            "OVActionAssociation,OVActionInsertionAssociation,OVPickTextAssociation,OVPopUpAssociation");
  EXPECT_NE(classNames(M::class_()->allAssociationClassesForObject(popUp)).find("OVControlAssociation"),
            std::string::npos);
}

// What every class of the table says of itself, inherited answers
// included; observer priority is asked of an instance.
TEST_F(Associations, EveryClassDescribesItself) {
  struct Case {
    const char* name;
    const char* base;
    const char* displayName;
    const char* aspects;
    const char* signatures;
    const char* primary;
    const char* keysTaken;
    const char* superseded;
    int priority;
  };
  const Case cases[] = {
      {"OVActionAssociation", "OVAssociation", "OVActionAssociation", "action,argument,enabled", "A1M,,A", "action",
       "target", "", 3},
      {"OVActionInsertionAssociation", "OVAssociation", "OVActionInsertion", "source,destination,enabled", ",1M,A",
       "source", "target", "", 3},
      {"OVColumnAssociation", "OVAssociation", "OVColumnAssoc", "value,enabled,textColor,bold,italic", "A,A", "value",
       "", "", 3},
      {"OVTableViewAssociation", "OVAssociation", "OVTableViewAssociation", "source,enabled,textColor,bold,italic",
       ",A,A,A,A", "source", "target,delegate,dataSource",
       "OVControlAssociation,OVPickTextAssociation,OVActionAssociation,OVActionInsertionAssociation", 3},
      {"OVComboBoxAssociation", "OVAssociation", "OVComboAssoc", "titles,selectedTitle,selectedObject,enabled",
       "A,A,1,A", "selectedTitle", "target,dataSource,delegate", "OVControlAssociation", 3},
      {"OVGenericControlAssociation", "OVAssociation", "OVGenericControlAssociation", "value,enabled", "A,A", "value",
       "delegate", "", 3},
      {"OVControlAssociation", "OVGenericControlAssociation", "OVControlAssoc", "value,enabled", "A,A", "value",
       "delegate", "", 3},
      {"OVActionCellAssociation", "OVGenericControlAssociation", "OVCellAssoc", "value,enabled", "A,A", "value",
       "delegate", "", 3},
      {"OVTextAssociation", "OVAssociation", "OVTextAssociation", "value,editable", "A,A", "value", "delegate", "", 3},
      {"OVPopUpAssociation", "OVAssociation", "OVPopupAssoc", "titles,selectedTitle,selectedTag,selectedObject,enabled",
       "A,A,A,1,A", "selectedTitle", "target", "OVControlAssociation", 3},
      {"OVRadioMatrixAssociation", "OVAssociation", "OVRadioAssoc", "selectedTitle,selectedTag,enabled", "A,A,A",
       "selectedTitle", "target", "OVControlAssociation", 3},
      {"OVMatrixAssociation", "OVAssociation", "OVMatrixAssoc", "enabled,image,title", "A,A,A", "title", "target",
       "OVControlAssociation", 3},
      {"OVPickTextAssociation", "OVAssociation", "OVPickTextAssociation", "matchKey1,matchKey2,matchKey3", "A,A,A",
       "matchKey1", "target,delegate", "", 3},
      {"OVMasterCopyAssociation", "OVAssociation", "OVMasterCopyAssoc", "parent", "", "parent", "", "", 2},
      {"OVMasterDetailAssociation", "OVAssociation", "OVMasterDetailAssoc", "parent", "1M", "parent", "", "", 2},
      {"OVMasterPeerAssociation", "OVMasterDetailAssociation", "OVMasterPeerAssoc", "parent", "1M", "parent", "", "",
       2},
      {"OVDetailSelectionAssociation", "OVAssociation", "OVDetailSelection", "selectedObjects", "1M,A",
       "selectedObjects", "", "", 3},
      {"OVRecursiveBrowserAssociation", "OVAssociation", "OVRecBrowser", "children,title,isLeaf,rootChildren",
       "M,A,A,M", "rootChildren", "target,delegate", "OVControlAssociation", 3},
  };
  KSArray* list = M::class_()->_associationClasses();
  for (const Case& c : cases) {
    auto* cls = associationOf(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_NE(list->indexOfObjectIdenticalTo(reinterpret_cast<id>(cls)), uint32_t(KSNotFound)) << c.name;
    EXPECT_EQ(nameOf(class_getSuperclass(cls)), c.base) << c.name;
    EXPECT_EQ(text(cls->displayName()), c.displayName) << c.name;
    EXPECT_EQ(ovitest::joined(cls->aspects()), c.aspects) << c.name;
    EXPECT_EQ(ovitest::joined(cls->aspectSignatures()), c.signatures) << c.name;
    EXPECT_EQ(text(cls->primaryAspect()), c.primary) << c.name;
    EXPECT_EQ(ovitest::joined(cls->objectKeysTaken()), c.keysTaken) << c.name;
    EXPECT_EQ(classNames(cls->associationClassesSuperseded()), c.superseded) << c.name;
    M* instance = cls->alloc()->initWithObject(nil)->autorelease();
    EXPECT_EQ(instance->priority(), c.priority) << c.name;
    // The arrays are built once.
    EXPECT_EQ(cls->aspects(), cls->aspects()) << c.name;
  }
  // The base: nothing to bind, usable with nothing, "A1M" per aspect.
  EXPECT_EQ(text(M::class_()->displayName()), "OVAssociation");
  EXPECT_EQ(M::class_()->aspects()->count(), 0u);
  EXPECT_EQ(M::class_()->primaryAspect(), nil);
  EXPECT_FLOAT_EQ(M::class_()->priorityForUseWithObject(field()), 0.0f);
  EXPECT_EQ(ovitest::joined(ks::asClass<M>(ovitest::twoAspectClass())->aspectSignatures()), "A1M,A1M");
}

// The bundle's class is the default of a box once the library is loaded:
// the class list is rebuilt on the next question.
TEST_F(Associations, AClassLoadedLaterAppearsOnTheNextQuery) {
  id box = KSBox::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 50, 50))->autorelease();
  uint32_t before = M::class_()->_associationClasses()->count();
  EXPECT_EQ(M::class_()->defaultAssociationForObject(box), nil);
  ASSERT_EQ(obrt_getClass("OVBundleTestAssociation"), nil);
  ASSERT_NE(dlopen(OVI_ASSOCIATION_BUNDLE, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
  Class loaded = obrt_getClass("OVBundleTestAssociation");
  ASSERT_NE(loaded, nil);
  KSArray* after = M::class_()->_associationClasses();
  EXPECT_EQ(after->count(), before + 1);
  EXPECT_NE(after->indexOfObjectIdenticalTo(reinterpret_cast<id>(loaded)), uint32_t(KSNotFound));
  EXPECT_EQ(M::class_()->defaultAssociationForObject(box), loaded);
}

TEST_F(Associations, BindingAnUnknownAspectRaisesWithItsName) {
  M* a = OVControlAssociation::class_()->alloc()->initWithObject(field())->autorelease();
  EXPECT_EQ(raised([&] { a->bindAspect_displayGroup_key(S("colour"), group, S("name")); }),
            "*** OVControlAssociation -bindAspect:displayGroup:key: attempt to bind unknown aspect: colour");
  EXPECT_EQ(raised([&] { a->bindAspect_displayGroup_key(nil, group, S("name")); }),
            "*** OVControlAssociation -bindAspect:displayGroup:key: attempt to bind unknown aspect: *nil*");
  // The base class has no aspect at all.
  M* plain = M::class_()->alloc()->initWithObject(field())->autorelease();
  EXPECT_NE(raised([&] { plain->bindAspect_displayGroup_key(S("value"), group, S("name")); }), "");
  // A group that is not a display group, a key that is not a string.
  EXPECT_EQ(raised([&] { a->bindAspect_displayGroup_key(S("value"), reinterpret_cast<OVDisplayGroup*>(source), nil); }),
            "*** OVControlAssociation -bindAspect:displayGroup:key: a OVDictionaryDataSource is not a display group");
  EXPECT_NE(raised([&] {
              a->bindAspect_displayGroup_key(S("value"), group, reinterpret_cast<KSString*>(people));
            }).find("the key is not a string"),
            std::string::npos);
  EXPECT_EQ(a->displayGroupForAspect(S("value")), nil);
  EXPECT_EQ(a->displayGroupKeyForAspect(S("value")), nil);
  EXPECT_EQ(a->displayGroupForAspect(S("colour")), nil);
}

// One group on two aspects: retained twice while connected and let go
// twice after (the observer centre keeps one registration of a pair, so
// the second removal finds none); a second connect and a break of an
// unconnected association change nothing.
TEST_F(Associations, ConnectingRetainsEachBoundGroupOnce) {
  KSTextField* f = field();
  M* a = OVControlAssociation::class_()->alloc()->initWithObject(f);
  a->bindAspect_displayGroup_key(S("value"), group, S("name"));
  a->bindAspect_displayGroup_key(S("enabled"), group, S("age"));
  uint32_t base = group->retainCount();
  a->breakConnection();
  EXPECT_EQ(group->retainCount(), base);
  a->establishConnection();
  EXPECT_TRUE(a->_isConnected);
  EXPECT_EQ(group->retainCount(), base + 2);
  EXPECT_EQ(observations(a, group), 1);
  a->establishConnection();
  EXPECT_EQ(group->retainCount(), base + 2);
  EXPECT_EQ(observations(a, group), 1);
  a->breakConnection();
  EXPECT_FALSE(a->_isConnected);
  EXPECT_EQ(group->retainCount(), base);
  EXPECT_EQ(observations(a, group), 0);
  a->breakConnection();
  EXPECT_EQ(group->retainCount(), base);
  a->release();
}

// Rebinding a connected association moves the retain and the observation
// to the new group, also when the registry holds its only reference.
TEST_F(Associations, RebindingWhileConnectedMovesTheRetainAndTheObservation) {
  OVDisplayGroup* other = newGroup(source);
  KSTextField* f = field();
  for (bool registryOnly : {false, true}) {
    M* a = OVControlAssociation::class_()->alloc()->initWithObject(f);
    a->bindAspect_displayGroup_key(S("value"), group, S("name"));
    uint32_t groupBase = group->retainCount(), otherBase = other->retainCount();
    a->establishConnection();
    if (registryOnly) a->release();
    ASSERT_EQ(M::class_()->_associationForObject(f), a);
    a->bindAspect_displayGroup_key(S("value"), other, S("age"));
    ASSERT_EQ(M::class_()->_associationForObject(f), a) << registryOnly;
    EXPECT_TRUE(a->_isConnected);
    EXPECT_EQ(group->retainCount(), groupBase) << registryOnly;
    EXPECT_EQ(other->retainCount(), otherBase + 1) << registryOnly;
    EXPECT_EQ(observations(a, group), 0) << registryOnly;
    EXPECT_EQ(observations(a, other), 1) << registryOnly;
    EXPECT_EQ(text(a->displayGroupKeyForAspect(S("value"))), "age");
    if (registryOnly) a->retain();
    a->breakConnection();  // the registry lets go
    EXPECT_EQ(other->retainCount(), otherBase) << registryOnly;
    a->release();
  }
}

// Bound with a key, the operations reach the group's selection or rows;
// an aspect without a group or a key reads nil and takes every value.
TEST_F(Associations, ValueOperations) {
  group->setSelectionIndexes(ovitest::numbers({1}));
  M* a = associationOf("OVPopUpAssociation")->alloc()->initWithObject(field())->autorelease();
  a->bindAspect_displayGroup_key(S("selectedTitle"), group, S("name"));
  a->bindAspect_displayGroup_key(S("titles"), group, nil);
  a->bindAspect_displayGroup_key(S("selectedTag"), nil, S("age"));
  EXPECT_EQ(text(ks::as<KSString>(a->valueForAspect(S("selectedTitle")))), "Bob");
  EXPECT_EQ(text(ks::as<KSString>(a->valueForAspect_atIndex(S("selectedTitle"), 3))), "Dee");
  EXPECT_TRUE(a->setValue_forAspect(S("Bea"), S("selectedTitle")));
  EXPECT_TRUE(a->setValue_forAspect_atIndex(S("Dot"), S("selectedTitle"), 3));
  EXPECT_EQ(ovitest::names(people), "Ann,Bea,Cid,Dot,Eve");
  for (const char* keyless : {"titles", "selectedTag", "enabled", "colour"}) {
    EXPECT_EQ(a->valueForAspect(S(keyless)), nil) << keyless;
    EXPECT_EQ(a->valueForAspect_atIndex(S(keyless), 0), nil) << keyless;
    EXPECT_TRUE(a->setValue_forAspect(S("x"), S(keyless))) << keyless;
    EXPECT_TRUE(a->setValue_forAspect_atIndex(S("x"), S(keyless), 0)) << keyless;
    EXPECT_TRUE(a->shouldEndEditingForAspect_invalidInput_errorDescription(S(keyless), S("x"), S("bad"))) << keyless;
    EXPECT_TRUE(a->shouldEndEditingForAspect_invalidInput_errorDescription_index(S(keyless), S("x"), S("bad"), 0))
        << keyless;
  }
  EXPECT_EQ(ovitest::names(people), "Ann,Bea,Cid,Dot,Eve");
  EXPECT_TRUE(a->endEditing());
  EXPECT_TRUE(a->canBindAspect_displayGroup_key(S("titles"), group, S("name")));
}

// The end-editing questions go to the group with the selected object, or
// with the object at the row (of all objects, selected or not); without a
// selection the first form answers yes without asking.
TEST_F(Associations, EndEditingQuestionsNameTheirObject) {
  ovitest::ValidationRecorder recorder;
  OVDisplayGroup* asking = recorder.group(source);
  M* a = OVControlAssociation::class_()->alloc()->initWithObject(field())->autorelease();
  a->bindAspect_displayGroup_key(S("value"), asking, S("age"));
  asking->setSelectionIndexes(nil);
  EXPECT_TRUE(a->shouldEndEditingForAspect_invalidInput_errorDescription(S("value"), S("x1"), S("not a number")));
  EXPECT_EQ(recorder.asked, "");
  asking->setSelectionIndexes(ovitest::numbers({2}));
  EXPECT_FALSE(a->shouldEndEditingForAspect_invalidInput_errorDescription(S("value"), S("x1"), S("not a number")));
  EXPECT_EQ(recorder.asked, "x1 age Cid not a number");
  EXPECT_FALSE(a->shouldEndEditingForAspect_invalidInput_errorDescription_index(S("value"), S("x2"), S("bad"), 4));
  EXPECT_EQ(recorder.asked, "x2 age Eve bad");
  EXPECT_NE(raised([&] {
              a->shouldEndEditingForAspect_invalidInput_errorDescription_index(S("value"), S("x3"), S("bad"), 5);
            }),
            "");
  EXPECT_EQ(recorder.asker, static_cast<id>(a));
}

TEST_F(Associations, CopyMatchingBindings) {
  OVDisplayGroup* other = newGroup(source);
  M* from = associationOf("OVPopUpAssociation")->alloc()->initWithObject(field())->autorelease();
  from->bindAspect_displayGroup_key(S("enabled"), other, S("age"));
  M* to = OVControlAssociation::class_()->alloc()->initWithObject(field())->autorelease();
  to->copyMatchingBindingsFromAssociation(from);
  EXPECT_EQ(to->displayGroupForAspect(S("enabled")), other);
  EXPECT_EQ(text(to->displayGroupKeyForAspect(S("enabled"))), "age");
  EXPECT_EQ(to->displayGroupForAspect(S("value")), nil);
  // An aspect the receiver lacks raises as binding does; nil raises too.
  from->bindAspect_displayGroup_key(S("selectedTitle"), group, S("name"));
  EXPECT_NE(raised([&] { to->copyMatchingBindingsFromAssociation(from); })
                .find("attempt to bind unknown aspect: "
                      "selectedTitle"),
            std::string::npos);
  EXPECT_NE(raised([&] { to->copyMatchingBindingsFromAssociation(nil); }), "");
}

// The older interface binds and reads the primary aspect.
TEST_F(Associations, TheOlderInterfaceUsesThePrimaryAspect) {
  KSTextField* f = field();
  M* a =
      OVControlAssociation::class_()->alloc()->initWithDisplayGroup_key_destination(group, S("name"), f)->autorelease();
  EXPECT_EQ(a->object(), static_cast<id>(f));
  EXPECT_EQ(a->displayGroup(), group);
  EXPECT_EQ(text(a->key()), "name");
  EXPECT_EQ(a->source(), static_cast<id>(f));
  EXPECT_EQ(a->destination(), static_cast<id>(f));
  EXPECT_EQ(text(a->label()), "");
  M* plain = M::class_()->alloc()->initWithDisplayGroup_key_destination(group, S("name"), f)->autorelease();
  EXPECT_EQ(plain->displayGroup(), nil);
  EXPECT_EQ(plain->key(), nil);
}

// "<observer> : {...}": the object, each aspect's "(group, key)" or "()".
TEST_F(Associations, DescriptionShowsEveryAspect) {
  KSTextField* f = field();
  M* a = OVControlAssociation::class_()->alloc()->initWithObject(f)->autorelease();
  a->bindAspect_displayGroup_key(S("value"), group, S("name"));
  KSMutableDictionary* expected = KSMutableDictionary::class_()->dictionary();
  expected->setObject_forKey(f, str<"object">());
  expected->setObject_forKey(KSString::class_()->stringWithFormat(str<"(%@, %@)">(), group, str<"name">()),
                             str<"value">());
  expected->setObject_forKey(str<"()">(), str<"enabled">());
  std::string shown = text(a->description());
  std::string tail = " : " + text(expected->description());
  ASSERT_GT(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
  EXPECT_NE(shown.find("OVControlAssociation"), std::string::npos);
}

// Bad input: no object to connect, slots missing, raises that leave the
// association as it was.
TEST_F(Associations, BadInputRaisesAndChangesNothing) {
  M* orphan = OVControlAssociation::class_()->alloc()->initWithObject(nil)->autorelease();
  orphan->bindAspect_displayGroup_key(S("value"), group, S("name"));
  uint32_t base = group->retainCount();
  EXPECT_EQ(raised([&] { orphan->establishConnection(); }),
            "*** OVControlAssociation -establishConnection: the association has no object");
  EXPECT_FALSE(orphan->_isConnected);
  EXPECT_EQ(group->retainCount(), base);
  EXPECT_EQ(observations(orphan, group), 0);
  // An instance made without its slots (not through allocWithZone:) has
  // none to bind.
  auto* bare = static_cast<M*>(KSAllocateObject(OVControlAssociation::class_(), 0, nullptr));
  bare = bare->initWithObject(field());
  EXPECT_NE(raised([&] {
              bare->bindAspect_displayGroup_key(S("value"), group, S("name"));
            }).find("attempt to bind unknown aspect: value"),
            std::string::npos);
  EXPECT_EQ(bare->valueForAspect(S("value")), nil);
  bare->release();
}

// With nothing bound the archive holds the object and the count 0 alone:
// read in the association's place, the first record ends the object.
TEST_F(Associations, AnArchiveWithNothingBoundHoldsTheObjectAndZero) {
  KSTextField* f = field();
  M* a = OVControlAssociation::class_()->alloc()->initWithObject(f)->autorelease();
  a->bindAspect_displayGroup_key(S("value"), nil, S("name"));  // a key without a group is not bound
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(KSArray::class_()->arrayWithObjects(f, a));
  ovitest::keepAsSeed(archive, "association-nothing-bound");
  KSUnarchiver::class_()->decodeClassName_asClassName(str<"OVControlAssociation">(), str<"AssocFirstRecord">());
  KSArray* read = nil;
  std::string reason =
      raised([&] { read = ks::as<KSArray>(KSUnarchiver::class_()->unarchiveObjectWithData(archive)); });
  KSUnarchiver::class_()->decodeClassName_asClassName(str<"OVControlAssociation">(), str<"OVControlAssociation">());
  ASSERT_EQ(reason, "");
  ASSERT_NE(read, nil);
  EXPECT_EQ(firstRecordCount, 0);
  EXPECT_EQ(firstRecordObject, read->objectAtIndex(0));
}

// Every binding comes back, to the groups read with it; unbound aspects
// stay unbound.
TEST_F(Associations, AnArchiveRoundTripKeepsEveryBinding) {
  KSTextField* f = field();
  OVDisplayGroup* other = newGroup(nil);
  M* a = associationOf("OVPopUpAssociation")->alloc()->initWithObject(f)->autorelease();
  a->bindAspect_displayGroup_key(S("titles"), group, S("name"));
  a->bindAspect_displayGroup_key(S("selectedTitle"), other, S("title"));
  a->bindAspect_displayGroup_key(S("enabled"), group, nil);
  KSData* archive =
      KSArchiver::class_()->archivedDataWithRootObject(KSArray::class_()->arrayWithObjects(f, group, other, a));
  ovitest::keepAsSeed(archive, "association-three-bound");
  auto* read = ks::as<KSArray>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(read, nil);
  auto* back = ks::as<M>(read->objectAtIndex(3));
  EXPECT_EQ(back->getClass(), a->getClass());
  EXPECT_EQ(back->object(), read->objectAtIndex(0));
  EXPECT_EQ(back->displayGroupForAspect(S("titles")), read->objectAtIndex(1));
  EXPECT_EQ(text(back->displayGroupKeyForAspect(S("titles"))), "name");
  EXPECT_EQ(back->displayGroupForAspect(S("selectedTitle")), read->objectAtIndex(2));
  EXPECT_EQ(text(back->displayGroupKeyForAspect(S("selectedTitle"))), "title");
  EXPECT_EQ(back->displayGroupForAspect(S("enabled")), read->objectAtIndex(1));
  EXPECT_EQ(back->displayGroupKeyForAspect(S("enabled")), nil);
  for (const char* unbound : {"selectedTag", "selectedObject"}) EXPECT_EQ(back->displayGroupForAspect(S(unbound)), nil);
  EXPECT_FALSE(back->_isConnected);
}

// An archive that promises more records than it holds, a negative count,
// an aspect the class lacks or a record of the wrong kind raises; the
// association read so far is freed (the sanitizer sees no leak).
TEST_F(Associations, BadArchivesRaise) {
  KSTextField* f = field();
  id good[3] = {S("value"), group, S("name")};
  const struct {
    const char* name;
    Forgery forged;
    const char* reason;
  } cases[] = {
      {"count past the records", {f, 5, {{good[0], good[1], good[2]}}}, ""},
      {"negative count", {f, -1, {}}, "-1 bound aspects"},
      {"unknown aspect", {f, 1, {{S("colour"), group, S("name")}}}, "attempt to bind unknown aspect: colour"},
      {"aspect not a string", {f, 1, {{group, group, S("name")}}}, "KSString"},
      {"group of the wrong kind", {f, 1, {{S("value"), S("group"), S("name")}}}, "OVDisplayGroup"},
      {"key of the wrong kind", {f, 1, {{S("value"), group, group}}}, "KSString"},
  };
  KSArchiver::class_()->encodeClassName_intoClassName(str<"AssocForgedArchive">(), str<"OVControlAssociation">());
  for (const auto& c : cases) {
    forgery = &c.forged;
    AssocForgedArchive* writer = AssocForgedArchive::class_()->alloc()->init()->autorelease();
    KSData* archive =
        KSArchiver::class_()->archivedDataWithRootObject(KSArray::class_()->arrayWithObjects(f, group, writer));
    ovitest::keepAsSeed(archive, (std::string("association-bad-") + std::to_string(&c - cases)).c_str());
    std::string reason = raised([&] { KSUnarchiver::class_()->unarchiveObjectWithData(archive); });
    EXPECT_NE(reason, "") << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
  KSArchiver::class_()->encodeClassName_intoClassName(str<"AssocForgedArchive">(), str<"AssocForgedArchive">());
  forgery = nullptr;
}

}  // namespace
