// Posing: the imposter takes the original's name, its class slot and its
// place above the original's other subclasses.
#include <gtest/gtest.h>

#include "runtime/ks_runtime.h"

namespace {

struct PoseOriginal : obrt_object {
  struct Meta : obrt_class {
    int kind() { return ks::send<int>(this, ks::sel<"kind">()); }
  };
  KS_CLASS_FACE(PoseOriginal)
  int instanceKind() { return ks::send<int>(this, ks::sel<"instanceKind">()); }
};
struct PoseSubclass : PoseOriginal {
  KS_CLASS_FACE(PoseSubclass)
};
struct PoseImposter : PoseOriginal {
  KS_CLASS_FACE(PoseImposter)
};

int originalKind(Class, SEL) { return 1; }
int imposterKind(Class, SEL) { return 2; }
int originalInstanceKind(id, SEL) { return 10; }
int imposterInstanceKind(id, SEL) { return 20; }
id alloc(Class self, SEL) { return class_createInstanceFromZone(self, 0, nullptr); }

}  // namespace

KS_ROOT_CLASS_DEFINITION(PoseOriginal);
KS_REGISTER_CLASS(PoseOriginal, {ks::method<originalInstanceKind>("instanceKind")},
    {ks::method<originalKind>("kind"), ks::method<alloc>("alloc")});
KS_CLASS_DEFINITION(PoseSubclass, PoseOriginal);
KS_REGISTER_CLASS(PoseSubclass, {});
KS_CLASS_DEFINITION(PoseImposter, PoseOriginal);
KS_REGISTER_CLASS(PoseImposter, {ks::method<imposterInstanceKind>("instanceKind")}, {ks::method<imposterKind>("kind")});

TEST(Posing, RedirectsNameLookupSlotsAndSubclasses) {
  Class original = PoseOriginal::class_();
  Class imposter = PoseImposter::class_();
  EXPECT_EQ(PoseOriginal::class_()->kind(), 1);
  PoseSubclass* before = static_cast<PoseSubclass*>(static_cast<void*>(class_createInstanceFromZone(PoseSubclass::class_(), 0, nullptr)));
  EXPECT_EQ(before->instanceKind(), 10);

  // An unrelated class cannot pose.
  EXPECT_EQ(class_poseAs(PoseSubclass::class_(), imposter), nullptr);

  ASSERT_EQ(class_poseAs(imposter, original), imposter);
  EXPECT_EQ(obrt_getClass("PoseOriginal"), imposter);
  EXPECT_EQ(obrt_getOrigClass("PoseOriginal"), original);
  EXPECT_TRUE(imposter->info & CLS_POSING);
  // Class-side sends through the compiled slot reach the imposter.
  EXPECT_EQ(PoseOriginal::class_()->kind(), 2);
  // The original's other subclasses now inherit from the imposter.
  EXPECT_EQ(PoseSubclass::class_()->super_class, imposter);
  EXPECT_EQ(before->instanceKind(), 20);
  EXPECT_EQ(PoseSubclass::class_()->kind(), 2);
  free(before);
}
