// The worked example of docs/runtime.md, run: KSCounter made through its
// constructor, counted, described, reset by its category, and the doc
// showing its two files as they stand. Also the refusal of a super send
// from a root class, which the doc's rule for ks::sendSuper avoids.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "KSCounter.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"

namespace {

std::string fileBeside(const std::string& relative) {
  std::ifstream in(std::string(TARVO_SOURCE_DIR "/keelson/objects/tests/") + relative);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

struct KSCountdown : KSCounter {
  KS_CLASS_FACE(KSCountdown)
};

}  // namespace

KS_CLASS_DEFINITION(KSCountdown, KSCounter);
KS_REGISTER_CLASS(KSCountdown, {});

TEST(CounterExample, CountsDescribesAndResets) {
  KSCounter* c = KSCounter::class_()->counterWithStart(3);
  c->increment();
  EXPECT_EQ(c->count(), 4u);
  EXPECT_EQ(c->retainCount(), 1u);  // autoreleased, owned by the pool
  EXPECT_EQ(cTextOrNil(c->description()), "<KSCounter: 4>");
  c->reset();
  EXPECT_EQ(c->count(), 0u);
  KSCounter* none = nullptr;
  EXPECT_EQ(none->count(), 0u);
}

TEST(CounterExample, TheConstructorMakesAnInstanceOfTheClassItIsSentTo) {
  KSCountdown* d = KSCountdown::class_()->counterWithStart(7);
  EXPECT_TRUE(d->isMemberOfClass(KSCountdown::class_()));
  EXPECT_EQ(d->count(), 7u);
  EXPECT_EQ(cTextOrNil(d->description()), "<KSCountdown: 7>");
}

TEST(CounterExample, TheDocShowsTheExampleAsItStands) {
  std::string doc = fileBeside("../../../docs/runtime.md");
  ASSERT_FALSE(doc.empty());
  for (const char* file : {"KSCounter.h", "KSCounter.cpp"}) {
    SCOPED_TRACE(file);
    std::string code = fileBeside(file);
    ASSERT_FALSE(code.empty());
    EXPECT_NE(doc.find("```cpp\n" + code + "```"), std::string::npos);
  }
}

TEST(CounterExample, ASuperSendFromARootClassIsRefused) {
  KSCounter* c = KSCounter::class_()->counterWithStart(1);
  Raised raised = raisedBy([&] { ks::sendSuper<KSObject*>(&KSObject::_obrt_class, c, ks::sel<"init">()); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("init from KSObject, which has no superclass"), std::string::npos) << raised.reason;
  // From the class whose method makes the send, it reaches the superclass's init.
  EXPECT_EQ(ks::sendSuper<KSObject*>(&KSCounter::_obrt_class, c, ks::sel<"init">()), c);
}
