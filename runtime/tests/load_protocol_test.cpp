// +load order, protocols and the send entries callable through a cast.
#include <gtest/gtest.h>

#include <string>

#include "runtime/Object.h"
#include "test_fixtures.h"

namespace {

// +load runs before ordinary static initialisers, so the record of it must
// not be one.
std::string& loadOrder() {
  static std::string order;
  return order;
}

struct LoadBase : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(LoadBase)
};
struct LoadDerived : LoadBase {
  KS_CLASS_FACE(LoadDerived)
};

void baseLoad(Class, SEL) { loadOrder() += "base,"; }
void derivedLoad(Class, SEL) { loadOrder() += "derived,"; }
void categoryLoad(Class, SEL) { loadOrder() += "category,"; }

struct Pair {
  double x, y, z;
};

Pair makePair(TestRoot* self, SEL, double x) { return {x, double(self->value), 3}; }

}  // namespace

KS_ENCODE_STRUCT(Pair, "{Pair=ddd}");

// The subclass and a category register before the base class does; their
// +load must still wait for it.
KS_CLASS_DEFINITION(LoadDerived, LoadBase);
KS_REGISTER_CLASS(LoadDerived, {}, {ks::method<derivedLoad>("load")});
KS_REGISTER_CATEGORY(LoadBase, Loading, {}, {ks::method<categoryLoad>("load")});
KS_ROOT_CLASS_DEFINITION(LoadBase);
KS_REGISTER_CLASS(LoadBase, {}, {ks::method<baseLoad>("load")});

KS_REGISTER_CATEGORY(TestRoot, Pairs, {ks::method<makePair>("pairWith:")});

TEST(Load, SuperclassFirstThenCategories) { EXPECT_EQ(loadOrder(), "base,derived,category,"); }

TEST(Protocols, ConformanceAndDescriptions) {
  Protocol* counting = ks::defineProtocol("TestCounting", {}, {ks::describe<uint32_t(id, SEL)>("count")});
  Protocol* listing = ks::defineProtocol("TestListing", {counting},
                                         {ks::describe<id(id, SEL, uint32_t)>("objectAtIndex:")},
                                         {ks::describe<id(id, SEL)>("list")});
  EXPECT_EQ(obrt_getProtocol("TestListing"), listing);
  EXPECT_EQ(ks::defineProtocol("TestListing", {}, {}), listing);  // the first of a name stays
  EXPECT_EQ(listing->isa, obrt_getClass("Protocol"));
  EXPECT_TRUE(protocol_conformsTo(listing, counting));
  EXPECT_FALSE(protocol_conformsTo(counting, listing));
  EXPECT_TRUE(ks::send<BOOL>(listing, ks::sel<"conformsTo:">(), counting));
  EXPECT_STREQ(ks::send<const char*>(listing, ks::sel<"name">()), "TestListing");

  obrt_method_description* d = protocol_descriptionForInstanceMethod(listing, ks::sel<"count">());
  ASSERT_NE(d, nullptr);  // found through the adopted protocol
  EXPECT_STREQ(d->types, "I16@0:8");
  EXPECT_STREQ(protocol_descriptionForClassMethod(listing, ks::sel<"list">())->types, "@16@0:8");
  EXPECT_EQ(protocol_descriptionForClassMethod(listing, ks::sel<"count">()), nullptr);

  class_addProtocols(TestChild::class_(), ks::makeProtocolList({listing}));
  EXPECT_TRUE(class_conformsToProtocol(TestChild::class_(), counting));
  EXPECT_FALSE(class_conformsToProtocol(TestRoot::class_(), counting));
}

TEST(SendEntries, CastCallsAndNilReceivers) {
  TestRoot* object = TestRoot::class_()->make();
  object->value = 9;
  auto send = reinterpret_cast<double (*)(TestRoot*, SEL, double)>(obrt_msgSend);
  EXPECT_DOUBLE_EQ(send(object, ks::sel<"scaled:">(), 2.0), 18.0);
  EXPECT_DOUBLE_EQ(send(nullptr, ks::sel<"scaled:">(), 2.0), 0.0);

  TestChild* child = static_cast<TestChild*>(TestChild::class_()->make());
  obrt_super super{child, TestRoot::class_()};
  auto sendSuper = reinterpret_cast<int (*)(obrt_super*, SEL)>(obrt_msgSendSuper);
  EXPECT_EQ(sendSuper(&super, ks::sel<"answer">()), 1);
  EXPECT_EQ(child->answer(), 3);

  // A 24-byte result travels through the hidden pointer, both ways.
  auto stret = reinterpret_cast<void (*)(Pair*, TestRoot*, SEL, double)>(obrt_msgSend_stret);
  Pair p{};
  stret(&p, object, ks::sel<"pairWith:">(), 1.5);
  EXPECT_DOUBLE_EQ(p.x, 1.5);
  EXPECT_DOUBLE_EQ(p.y, 9.0);
  Pair q = ks::send<Pair>(object, ks::sel<"pairWith:">(), 2.5);
  EXPECT_DOUBLE_EQ(q.x, 2.5);
  EXPECT_DOUBLE_EQ(q.z, 3.0);
  free(object);
  free(child);
}
