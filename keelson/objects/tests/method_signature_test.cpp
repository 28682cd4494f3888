// Method signatures: the frame layout against the runtime's frames and
// compiled methods' offsets, sharing by reduced type string, the index
// checks and the counts that never change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"
#include "runtime/ks_frame.h"

namespace {

KSMethodSignature* signatureFor(const char* types) {
  return KSMethodSignature::class_()->signatureWithObrtTypes(types);
}

struct Layout {
  const char* types;
  uint32_t arguments;
  uint32_t frameLength;
  uint32_t returnLength;
  std::vector<int32_t> offsets;
  bool structInRegisters;
};

TEST(MethodSignature, LaysFramesOutAsTheRuntimeDoes) {
  const Layout cases[] = {
      {"v24@0:8@16", 3, 24, 0, {0, 8, 16}, false},
      {"{?=ff}16@0:8", 2, 16, 8, {0, 8}, true},
      {"{?={?=ff}{?=ff}}16@0:8", 2, 16, 16, {0, 8}, true},
      {"{?=id}@:", 2, 16, 16, {0, 8}, true},
      {"{?=ddd}@:", 2, 24, 24, {8, 16}, false},
      {"v17@0:8c16", 3, 24, 0, {0, 8, 16}, false},
      {"d@:dfq", 5, 40, 8, {0, 8, 16, 24, 32}, false},
      {"Vv@:@", 3, 24, 0, {0, 8, 16}, false},
  };
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.types);
    KSMethodSignature* s = signatureFor(c.types);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->numberOfArguments(), c.arguments);
    EXPECT_EQ(s->frameLength(), c.frameLength);
    EXPECT_EQ(s->methodReturnLength(), c.returnLength);
    EXPECT_EQ(bool(s->_isReturnStructInRegisters()), c.structInRegisters);
    const obrt_signature* frame = obrt_signatureForTypes(c.types);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameLength, s->frameLength());
    for (uint32_t i = 0; i < c.arguments; i++) {
      EXPECT_EQ(s->_argumentInfoAtIndex(i).offset, c.offsets[i]) << i;
      EXPECT_EQ(uint32_t(s->_argumentInfoAtIndex(i).offset), frame->arguments[i].offset) << i;
      EXPECT_EQ(uint32_t(s->_argumentInfoAtIndex(i).size), frame->arguments[i].size) << i;
    }
  }
}

}  // namespace

struct SignatureTriple {
  double a, b, c;
};
KS_ENCODE_STRUCT(SignatureTriple, "{SignatureTriple=ddd}");

namespace {

using Triple = SignatureTriple;
Triple tripleOf(id, SEL, char, double, Triple) { return {}; }
float floatOf(id, SEL, short, id, float) { return 0; }

template <auto F, class R, class... A>
void expectCompiledOffsets() {
  KSMethodSignature* s = signatureFor(ks::methodTypesOf<F>.data);
  ASSERT_NE(s, nullptr);
  auto offsets = ks::frameOffsets<R, A...>();
  ASSERT_EQ(s->numberOfArguments(), offsets.size());
  for (uint32_t i = 0; i < offsets.size(); i++) EXPECT_EQ(size_t(s->_argumentInfoAtIndex(i).offset), offsets[i]);
  EXPECT_EQ(s->frameLength(), (ks::detail::frameLength<R, id, SEL, A...>()));
}

TEST(MethodSignature, AgreesWithTheFramesTypedSendsBuild) {
  expectCompiledOffsets<tripleOf, Triple, char, double, Triple>();
  expectCompiledOffsets<floatOf, float, short, id, float>();
}

TEST(MethodSignature, OneInstancePerReducedString) {
  EXPECT_EQ(signatureFor("v24@0:8@16"), signatureFor("v12@0:4@8"));
  EXPECT_EQ(signatureFor("v24@0:8@16"), signatureFor("v@:@"));
  EXPECT_EQ(signatureFor("{?=ff}16@0:8"), signatureFor("{pair=ff}16@0:8"));
  EXPECT_EQ(signatureFor("v@:{pt=ii}"), signatureFor("v@:{?=ii}"));
  EXPECT_NE(signatureFor("v@:i"), signatureFor("v@:I"));
  EXPECT_STREQ(signatureFor("v12@0:4@8")->_types, "v@:@");
  EXPECT_EQ(_KSMethodSignatureHashStr("{a=ff}"), _KSMethodSignatureHashStr("{?=ff}"));
  EXPECT_TRUE(_KSMethodSignatureStructurallyEqual("{?=ff}", "{name=ff}"));
  EXPECT_TRUE(_KSMethodSignatureStructurallyEqual("{name=ff}", "{?=ff}"));
  EXPECT_FALSE(_KSMethodSignatureStructurallyEqual("{a=ff}", "{b=ff}"));
  EXPECT_FALSE(_KSMethodSignatureStructurallyEqual("{?=ff}", "{?=ffi}"));
}

TEST(MethodSignature, TypesAndChecks) {
  KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
  KSMethodSignature* s = signatureFor("r*24@0:8^{?=ii}16");
  EXPECT_STREQ(s->methodReturnType(), "r*");
  EXPECT_EQ(s->methodReturnType(), s->methodReturnType());  // uniqued
  EXPECT_STREQ(s->getArgumentTypeAtIndex(2), "^{?=ii}");
  EXPECT_FALSE(s->isOneway());
  EXPECT_TRUE(signatureFor("Vv@:")->isOneway());
  Raised past = raisedBy([&] { s->getArgumentTypeAtIndex(3); });
  EXPECT_EQ(past.name, "KSInvalidArgumentException");
  EXPECT_EQ(past.reason, "*** -[KSMethodSignature getArgumentTypeAtIndex:]: index out of bounds");
  EXPECT_EQ(raisedBy([&] { s->_argumentInfoAtIndex(3); }).reason, "index out of bounds");
  EXPECT_EQ(std::string(s->description()->cString()),
            "KSMethodSignature: types=r*@:^{?=ii} nargs=3 sizeOfParams=24 returnValueLength=8; ");
  std::string debug = s->debugDescription()->cString();
  EXPECT_NE(debug.find("types(r*@:^{?=ii}) nargs(3) frameSize(24) retType(r*) retSize(8)\n"), std::string::npos);
  EXPECT_NE(debug.find("{2 : type(^{?=ii}) size(8) offset(16)}\n"), std::string::npos);
  pool->release();
}

TEST(MethodSignature, NeverCountedNorFreed) {
  KSMethodSignature* s = signatureFor("v@:q");
  EXPECT_EQ(s->retainCount(), 0xFFFFFFFFu);
  for (int i = 0; i < 5; i++) s->release();
  EXPECT_EQ(s->retain(), s);
  EXPECT_EQ(s->retainCount(), 0xFFFFFFFFu);
  EXPECT_EQ(signatureFor("v@:q"), s);
  EXPECT_EQ(s->numberOfArguments(), 3u);
}

TEST(MethodSignature, StringsNoFrameHoldsAnswerNil) {
  for (const char* types : {"v@:b3", "v", "v@:{?}", "", "v@:{?=[1048576[4000c]]}{?=[1048576[4000c]]}"}) {
    SCOPED_TRACE(types);
    EXPECT_EQ(signatureFor(types), nullptr);
  }
}

TEST(MethodSignatureThreads, ConcurrentLookUpsAgree) {
  std::vector<KSMethodSignature*> seen(8);
  onThreads(8, [&](int i) {
    for (int round = 0; round < 50; round++) {
      std::string types = "v@:" + std::string(size_t(round % 7 + 1), 'i') + "q";
      KSMethodSignature* s = signatureFor(types.c_str());
      if (round == 49) seen[size_t(i)] = s;
    }
  });
  for (KSMethodSignature* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(seen[0]->numberOfArguments(), 4u);
}

}  // namespace
