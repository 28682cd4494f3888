// The runtime glue beyond names: the implementation answered for a
// selector only forwarding would answer, and the two record dumps.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSMutableString.h"
#include "objects_fixtures.h"
#include "runtime/ks_frame.h"
#include "runtime/obrt_forward.h"

namespace {

// Answers three times its argument for any selector it is forwarded.
struct Tripler : KSObject {
  KS_CLASS_FACE(Tripler)
};

obrt_retval triplerForward(Tripler*, SEL, SEL, void* frame) { return ks::retval(ks::frameArgument<int>(frame, 16) * 3); }
int dumped(Tripler*, SEL) { return 1; }

Protocol* dumpedProtocol() {
  static Protocol* p = ks::defineProtocol("GlueDumped", {}, {ks::describe<int(id, SEL)>("dumped")},
                                          {ks::describe<id(id, SEL)>("make")});
  return p;
}

}  // namespace

KS_CLASS_DEFINITION(Tripler, KSObject);
KS_REGISTER_CLASS(Tripler, {ks::method<triplerForward>("forward::"), ks::method<dumped>("dumped")});

TEST(RuntimeGlueDumps, AForwardedSelectorsImplementationForwardsWhenCalledWithItsOwnTypes) {
  SEL tripled = sel_registerName("tripledForGlue:");
  obrt_registerSelectorTypes(tripled, ks::signatureTypes<int(id, SEL, int)>.data);
  Tripler* tripler = Tripler::class_()->alloc()->init()->autorelease();
  IMP imp = _KSIMPForObjectAndSelector(tripler, tripled);
  EXPECT_NE(imp, reinterpret_cast<IMP>(_obrt_msgForward));
  EXPECT_EQ(reinterpret_cast<int (*)(id, SEL, int)>(imp)(tripler, tripled, 14), 42);
  EXPECT_EQ(_KSImplementationForObjectAndSelector(tripler, "tripledForGlue:"), nullptr);
}

TEST(RuntimeGlueDumps, ClassDumpListsRecordsUpTheChain) {
  std::string dump = KSObject::class_()->detailedDescriptionForClass(Tripler::class_())->cString();
  char self[64];
  snprintf(self, sizeof self, "self:%lx super:%lx", reinterpret_cast<uintptr_t>(&Tripler::_obrt_class),
           reinterpret_cast<uintptr_t>(&KSObject::_obrt_class));
  EXPECT_EQ(dump.rfind("Class: Tripler version 0 isize: 8 " + std::string(self), 0), 0u) << dump;
  EXPECT_NE(dump.find(" CLASS"), std::string::npos);
  EXPECT_NE(dump.find("-sel:dumped "), std::string::npos);
  EXPECT_NE(dump.find(" types:i16@0:8 implementation:"), std::string::npos);
  EXPECT_NE(dump.find("\nClass: KSObject version "), std::string::npos);
  std::string meta = KSObject::class_()->detailedDescriptionForClass(Tripler::_obrt_class.isa)->cString();
  EXPECT_NE(meta.find("Class: Tripler version 5 isize: "), std::string::npos);
  EXPECT_NE(meta.find(" META"), std::string::npos);
}

TEST(RuntimeGlueDumps, ProtocolDumpListsItsDescriptions) {
  Protocol* p = dumpedProtocol();
  std::string dump = ks::send<KSMutableString*>(p, ks::sel<"detailedDescription">())->cString();
  char head[64];
  snprintf(head, sizeof head, "Protocol: GlueDumped  self:%lx\n", reinterpret_cast<uintptr_t>(p));
  EXPECT_EQ(dump.rfind(head, 0), 0u) << dump;
  EXPECT_NE(dump.find("-sel:dumped "), std::string::npos);
  EXPECT_NE(dump.find("+sel:make "), std::string::npos);
}
