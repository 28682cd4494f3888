// The debugging tools: the stack walk and its text, the freed-object test,
// the debugger's printing function and the negative-retain line.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "keelson/objects/KSAllocationStatistics.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSDebug.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSStack.h"
#include "keelson/objects/KSZombie.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"
#include "runtime/Object.h"

namespace debugging_test {

struct PrintTestObject : KSObject {
  KS_CLASS_FACE(PrintTestObject)
  int mode;  // 0: raises, 1: answers empty, 2: answers nil
};

namespace {

KSString* describeByMode(PrintTestObject* self, SEL) {
  if (self->mode == 0) ks::raise(KSGenericException, "no description today");
  if (self->mode == 1) return KSString::class_()->stringWithCString("");
  return nil;
}

}  // namespace

KS_CLASS_DEFINITION(PrintTestObject, KSObject);
KS_REGISTER_CLASS(PrintTestObject, {ks::method<describeByMode>("debugDescription")}, {},
                  {ks::ivar<&PrintTestObject::mode>("mode")});

namespace {

// Each helper is a frame of its own: never inlined, and its call is not the
// last thing it does, so no tail call folds it into its caller.
[[gnu::noinline]] std::string stackTextOf(KSString* format, KSString* separator, void** returnAddress,
                                          uint32_t* frames) {
  std::string s = cTextOrNil(KSStringFromStack(format, separator));
  *returnAddress = __builtin_return_address(0);
  *frames = KSCountFrames();
  __asm__ volatile("" ::: "memory");
  return s;
}

[[gnu::noinline]] uint32_t countFramesBelow(int levels) {
  uint32_t n = levels > 0 ? countFramesBelow(levels - 1) : KSCountFrames();
  __asm__ volatile("" ::: "memory");
  return n;
}

TEST(StackText, FormatsEveryReturnAddressFromTheCallerOutward) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* format;
    const char* separator;
    const char* entry;  // one address as the format prints it
    const char* between;
    int base;
  } cases[] = {
      {nullptr, nullptr, "0x([0-9a-f]+)", " ", 16},
      {"<%lu>", "|", "<([0-9]+)>", "\\|", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format ? c.format : "nil");
    void* returnAddress = nullptr;
    uint32_t frames = 0;
    std::string s = stackTextOf(c.format ? KSString::class_()->stringWithCString(c.format) : nil,
                                c.separator ? KSString::class_()->stringWithCString(c.separator) : nil,
                                &returnAddress, &frames);
    std::regex whole(std::string("^") + c.entry + "(" + c.between + c.entry + ")*$");
    ASSERT_TRUE(std::regex_match(s, whole)) << s;
    std::smatch first;
    ASSERT_TRUE(std::regex_search(s, first, std::regex(c.entry)));
    // The first address is where the caller of KSStringFromStack returns to.
    EXPECT_EQ(std::strtoull(first[1].str().c_str(), nullptr, c.base), ks::pointerBits(returnAddress));
    size_t entries = 0;
    std::regex one(c.entry);
    for (std::sregex_iterator i(s.begin(), s.end(), one), end; i != end; ++i) entries++;
    EXPECT_EQ(entries, frames + 1u) << "one address per accepted frame";
  }
}

TEST(StackText, CountsOneMoreFrameOneLevelDeeper) {
  uint32_t shallow = countFramesBelow(0);
  EXPECT_GT(shallow, 1u);
  EXPECT_EQ(countFramesBelow(1), shallow + 1);
  EXPECT_EQ(countFramesBelow(5), shallow + 5);
}

[[gnu::noinline]] void* returnAddressOfCaller() {
  void* p = KSReturnAddress(0);
  __asm__ volatile("" ::: "memory");
  return p;
}
[[gnu::noinline]] void* frameOfCaller() {
  void* p = KSFrameAddress(0);
  __asm__ volatile("" ::: "memory");
  return p;
}

[[gnu::noinline]] void walkPrimitives(void** first, void** next, void** viaNext, void** ownReturn, void** viaReturn,
                                      void** callerFrame) {
  *first = _KSFirstFrameAddress();
  *next = _KSNextFrameAddress(*first);
  *viaReturn = _KSReturnAddressFromFrameAddress(*first);
  *ownReturn = __builtin_return_address(0);
  *viaNext = returnAddressOfCaller();
  *callerFrame = frameOfCaller();
  __asm__ volatile("" ::: "memory");
}

TEST(StackText, PrimitivesAgreeAndRefuseFramesNotOnTheStack) {
  void *first, *next, *viaNext, *ownReturn, *viaReturn, *callerFrame;
  walkPrimitives(&first, &next, &viaNext, &ownReturn, &viaReturn, &callerFrame);
  ASSERT_NE(first, nullptr);
  EXPECT_GT(ks::pointerBits(next), ks::pointerBits(first));
  EXPECT_EQ(viaReturn, ownReturn) << "a frame's return address leads into its caller";
  EXPECT_EQ(viaNext, ownReturn) << "KSReturnAddress(0) of a callee is its caller's return address";
  EXPECT_EQ(callerFrame, first) << "KSFrameAddress(0) of a callee is its caller's frame";

  int onHeap = 0;
  void* heap = malloc(16);
  for (void* bad : {static_cast<void*>(nullptr), heap, static_cast<void*>(&onHeap), reinterpret_cast<void*>(1)}) {
    EXPECT_EQ(_KSNextFrameAddress(bad), nullptr);
    EXPECT_EQ(_KSReturnAddressFromFrameAddress(bad), nullptr);
  }
  free(heap);
}

TEST(StackText, AcceptsOnlyLinksThatClimbALittle) {
  const uintptr_t base = 0x7f0000000000;
  struct Case {
    const char* what;
    std::vector<uintptr_t> addresses;
    uint32_t accepted;
  } cases[] = {
      {"no frames", {}, 0},
      {"a first frame at the floor", {0x7FF, 0x900}, 0},
      {"a climbing chain", {base, base + 0x40, base + 0x100, base + 0x3100}, 4},
      {"a link of exactly the span", {base, base + 0x3000}, 2},
      {"a link one past the span", {base, base + 0x3001, base + 0x3010}, 1},
      {"a loop", {base, base + 0x20, base + 0x20, base + 0x40}, 2},
      {"a link downward", {base, base + 0x20, base + 0x10}, 2},
      {"a link to the floor", {base, base + 0x20, 0x7FF}, 2},
      {"a link to nothing", {base, 0}, 1},
  };
  for (const Case& c : cases) {
    std::vector<ks::StackFrame> frames;
    for (uintptr_t a : c.addresses) frames.push_back({a, a + 1});
    EXPECT_EQ(ks::acceptedFrames(frames.data(), static_cast<uint32_t>(frames.size())), c.accepted) << c.what;
  }
  std::vector<ks::StackFrame> deep;
  for (uintptr_t i = 0; i < 1000; i++) deep.push_back({base + 0x10 * i, 0});
  EXPECT_EQ(ks::acceptedFrames(deep.data(), 1000), uint32_t{ks::kStackFrameLimit}) << "a long chain is cut";
}

TEST(FreedObjects, AnswerWithoutTouchingBadMemory) {
  KSZombieEnabled = YES;
  KSDeallocateZombies = NO;
  Counted* zombie = newCounted();
  zombie->release();
  KSZombieEnabled = NO;
  Counted* live = newCounted();
  struct {
    Class isa;
  } freedLook{obrt_freedObjectClass()};
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  struct Case {
    const char* what;
    id object;
    BOOL freed;
  } cases[] = {
      {"nil", nil, NO},
      {"an unmapped address", reinterpret_cast<id>(0x10), NO},
      {"an unreadable page", static_cast<id>(page), NO},
      {"a zombie", zombie, YES},
      {"an object of the freed class", reinterpret_cast<id>(&freedLook), YES},
      {"a live object", live, NO},
  };
  for (const Case& c : cases) EXPECT_EQ(KSIsFreedObject(c.object), c.freed) << c.what;
  EXPECT_FALSE(isReadableAddr(page, 4));
  EXPECT_TRUE(isReadableAddr(live, 4096 > sizeof(Counted) ? sizeof(Counted) : 8));
  EXPECT_TRUE(isClass(Counted::class_()));
  EXPECT_FALSE(isClass(live));
  munmap(page, 4096);
  live->release();
  free(zombie);
}

TEST(PrintForDebugger, AnswersATextForAnyPointer) {
  ks::AutoreleasePool pool;
  KSString* string = KSString::class_()->stringWithCString("a string to print");
  const char* bytes = string->cString();
  PrintTestObject* raising = PrintTestObject::class_()->alloc();
  PrintTestObject* empty = PrintTestObject::class_()->alloc();
  PrintTestObject* none = PrintTestObject::class_()->alloc();
  raising->mode = 0;
  empty->mode = 1;
  none->mode = 2;
  struct {
    Class isa;
  } olderRoot{Object::class_()};  // the older root class has no debugDescription
  struct Case {
    const char* what;
    id object;
    const char* answer;
  } cases[] = {
      {"nil", nil, "<nil>"},
      {"a pointer into a string's buffer", reinterpret_cast<id>(const_cast<char*>(bytes + 4)), "<not an object>"},
      {"an unmapped address", reinterpret_cast<id>(0x18), "<not an object>"},
      {"an object without debugDescription", reinterpret_cast<id>(&olderRoot),
       "<object does not respond to PrintObject method>"},
      {"an object that raises", raising, "<object raised exception generating description>"},
      {"an empty description", empty, "<object returns empty description>"},
      {"a nil description", none, "<object returns empty description>"},
      {"a string", string, "a string to print"},
      {"a class", reinterpret_cast<id>(Counted::class_()), "Counted"},
  };
  for (const Case& c : cases) EXPECT_STREQ(_KSPrintForDebugger(c.object), c.answer) << c.what;
  raising->release();
  empty->release();
  none->release();
  KSString* fresh = _KSNewStringFromCString("owned");
  EXPECT_STREQ(fresh->cString(), "owned");
  EXPECT_EQ(fresh->retainCount(), 1u);
  fresh->release();
}

TEST(NegativeRetain, LogsWhenReleasesOutnumberRetains) {
  ks::AutoreleasePool pool;
  BOOL check = KSNegativeRetainCheckEnabled;
  uint32_t mask = KSAllocationStatisticsOutputMask;
  KSNegativeRetainCheckEnabled = YES;
  KSAllocationStatisticsOutputMask = 0;  // the check only, nothing sent
  Counted* once = newCounted();
  Counted* twice = newCounted();
  twice->retain();
  once->autorelease();  // one retain, one pending release: nothing left over
  twice->autorelease();
  LogCapture log;
  KSRecordAllocationEvent(3, ks::pointerBits(once), 0, 0, 0);
  KSRecordAllocationEvent(3, ks::pointerBits(twice), 0, 0, 0);
  KSNegativeRetainCheckEnabled = check;
  KSAllocationStatisticsOutputMask = mask;
  char line[160];
  snprintf(line, sizeof line,
           "_KSNegativeRetain(): object (0x%lx) of class Counted has less than zero (-1) virtual retains",
           ks::pointerBits(once));
  ASSERT_EQ(log.captured.size(), 1u);
  EXPECT_NE(log.captured[0].find(line), std::string::npos) << log.captured[0];
  twice->release();
}

}  // namespace

}  // namespace debugging_test
