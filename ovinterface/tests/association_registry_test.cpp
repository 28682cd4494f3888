// The per-object registry: one connected association per interface
// object, refused before anything changed, and an association whose
// object is freed leaving the registry, forgetting the object and letting
// go of its groups.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/KSTextField.h"

namespace {

using ovitest::raised;
using ovitest::S;
using M = OVAssociation;

class AssociationRegistry : public ovitest::DisplayGroupTest {
 protected:
  KSTextField* newField() {
    return ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 80, 20)));
  }
  M* boundTo(id object, OVDisplayGroup* to) {
    M* a = OVControlAssociation::class_()->alloc()->initWithObject(object);
    a->bindAspect_displayGroup_key(S("value"), to, S("name"));
    return a;
  }
  bool observes(M* a, OVDisplayGroup* observed) {
    KSArray* observers = OVObserverCenter::class_()->observersForObject(observed);
    return observers && observers->indexOfObjectIdenticalTo(a) != uint32_t(KSNotFound);
  }
};

// The second association is refused before it retained, observed or
// flagged anything, and the first keeps its place.
TEST_F(AssociationRegistry, ASecondAssociationForAnObjectIsRefusedUntouched) {
  KSTextField* f = newField();
  M* first = boundTo(f, group);
  first->establishConnection();
  OVDisplayGroup* other = OVDisplayGroup::class_()->alloc()->init()->autorelease();
  M* second = boundTo(f, other);
  uint32_t base = other->retainCount();
  EXPECT_NE(raised([&] { second->establishConnection(); }).find("has a connected association already"),
            std::string::npos);
  EXPECT_FALSE(second->_isConnected);
  EXPECT_EQ(other->retainCount(), base);
  EXPECT_FALSE(observes(second, other));
  EXPECT_EQ(M::class_()->_associationForObject(f), first);
  // Once the first lets go, the second may connect.
  first->breakConnection();
  EXPECT_EQ(M::class_()->_associationForObject(f), nil);
  second->establishConnection();
  EXPECT_EQ(M::class_()->_associationForObject(f), second);
  second->breakConnection();
  first->release();
  second->release();
  f->release();
}

// Freed, the object takes its association out of the registry; kept alive
// by someone else, the association answers nil for its object and holds
// no group any more; held by the registry alone, it is freed.
TEST_F(AssociationRegistry, AFreedObjectDisconnectsItsAssociation) {
  for (bool kept : {true, false}) {
    KSTextField* f = newField();
    M* a = boundTo(f, group);
    uint32_t base = group->retainCount();
    a->establishConnection();
    EXPECT_EQ(group->retainCount(), base + 1);
    if (!kept) a->release();
    f->release();
    EXPECT_EQ(group->retainCount(), base) << kept;
    if (!kept) continue;
    EXPECT_EQ(a->object(), nil);
    EXPECT_FALSE(a->_isConnected);
    EXPECT_FALSE(observes(a, group));
    EXPECT_EQ(M::class_()->_associationForObject(f), nil);
    // A change of the group reaches it no more.
    group->redisplay();
    EXPECT_EQ(a->_next, nullptr);
    a->release();
  }
}

// A new object at the address of a freed one starts with no association.
TEST_F(AssociationRegistry, AnObjectMadeLaterIsFree) {
  KSTextField* f = newField();
  M* a = boundTo(f, group);
  a->establishConnection();
  a->release();
  f->release();
  KSTextField* g = newField();
  M* b = boundTo(g, group);
  b->establishConnection();
  EXPECT_EQ(M::class_()->_associationForObject(g), b);
  b->release();
  g->release();
  EXPECT_EQ(M::class_()->_associationForObject(g), nil);
}

// Giving a connected association another object moves its registry entry;
// an object already taken is refused before anything changed.
TEST_F(AssociationRegistry, ANewObjectMovesTheEntry) {
  KSTextField* f = newField();
  KSTextField* g = newField();
  KSTextField* h = newField();
  M* a = boundTo(f, group);
  a->establishConnection();
  a->_setObject(g);
  EXPECT_EQ(M::class_()->_associationForObject(f), nil);
  EXPECT_EQ(M::class_()->_associationForObject(g), a);
  M* b = boundTo(h, group);
  b->establishConnection();
  EXPECT_NE(raised([&] { a->_setObject(h); }), "");
  EXPECT_EQ(a->object(), static_cast<id>(g));
  EXPECT_EQ(M::class_()->_associationForObject(g), a);
  EXPECT_EQ(M::class_()->_associationForObject(h), b);
  a->breakConnection();
  b->breakConnection();
  a->release();
  b->release();
  for (KSTextField* each : {f, g, h}) each->release();
}

}  // namespace
