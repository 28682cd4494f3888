// Handler frames, the raise and the uncaught path, KSException and
// KSAssertionHandler.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "keelson/objects/KSAssertionHandler.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSPerThread.h"
#include "keelson/os/KSLogLine.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSSimpleCString.h"
#include "objects_test_support.h"
#include "objects_fixtures.h"

namespace {

struct AltCall {
  KSException* exception;
  intptr_t tag;
  bool operator==(const AltCall&) const = default;
};
std::vector<AltCall> altCalls;

void recordAlt(KSException* exception, void* context) {
  altCalls.push_back({exception, reinterpret_cast<intptr_t>(context)});
}
void* tag(intptr_t n) { return reinterpret_cast<void*>(n); }

[[noreturn]] void raiseRange(const char* reason) {
  KSException::class_()->raise_format(KSRangeException, ks::str<"%s">(), reason);
  abort();
}

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    altCalls.clear();
    base = _KSExceptionHandlerCount();
  }
  ks::AutoreleasePool pool;
  uint32_t base = 0;
};

}  // namespace

TEST_F(Frames, RaiseReachesInnerBlockThenHandlerRaiseReachesOuter) {
  std::vector<std::string> trace;
  KS_DURING {
    KS_DURING {
      EXPECT_EQ(_KSExceptionHandlerCount(), base + 2);
      raiseRange("first");
      trace.push_back("inner block went on");
    }
    KS_HANDLER {
      trace.push_back("inner caught " + cTextOrNil(localException->reason()));
      EXPECT_EQ(_KSExceptionObjectFromHandler2(&_ksFrame), localException);
      EXPECT_EQ(_KSExceptionHandlerCount(), base + 1);
      localException->raise();
    }
    KS_ENDHANDLER
    trace.push_back("outer block went on");
  }
  KS_HANDLER {
    trace.push_back("outer caught " + cTextOrNil(localException->reason()));
    EXPECT_EQ(_KSExceptionHandlerCount(), base);
  }
  KS_ENDHANDLER
  EXPECT_EQ(trace, (std::vector<std::string>{"inner caught first", "outer caught first"}));
  EXPECT_EQ(_KSExceptionHandlerCount(), base);
}

TEST_F(Frames, AltHandlersRunInOrderWithTheExceptionAndOnlyWhenOnePasses) {
  EXPECT_EQ(_KSAddAltHandler2(recordAlt, tag(9)), 0u) << "no frame in force on this thread";

  KSException* raised = nullptr;
  KS_DURING {
    uint32_t first = _KSAddAltHandler2(recordAlt, tag(1));
    uint32_t second = _KSAddAltHandler2(recordAlt, tag(2));
    uint32_t third = _KSAddAltHandler2(recordAlt, tag(3));
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    _KSRemoveAltHandler2(second);
    raiseRange("passing");
  }
  KS_HANDLER {
    raised = localException;
  }
  KS_ENDHANDLER
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(altCalls, (std::vector<AltCall>{{raised, 1}, {raised, 3}}));

  altCalls.clear();
  KS_DURING {
    _KSAddAltHandler2(recordAlt, tag(4));
  }
  KS_HANDLER {
  }
  KS_ENDHANDLER
  EXPECT_TRUE(altCalls.empty()) << "a frame removed normally discards its alternate handlers";
  EXPECT_EQ(_KSExceptionHandlerCount(), base);
}

TEST_F(Frames, The33rdFrameGrowsTheStackTo48) {
  onNewThread([] {
    KSHandler2 frames[33];
    for (int i = 0; i < 32; i++) _KSAddHandler2(&frames[i]);
    KSHandlerStack* stack = _KSCurrentThreadRecord()->excHandlers;
    EXPECT_EQ(stack->capacity, 32u);
    _KSAddHandler2(&frames[32]);
    stack = _KSCurrentThreadRecord()->excHandlers;
    EXPECT_EQ(stack->capacity, 48u);
    EXPECT_EQ(_KSExceptionHandlerCount(), 33u);
    for (int i = 32; i >= 0; i--) EXPECT_EQ(stack->frames[i], &frames[i]);
    for (int i = 32; i >= 0; i--) _KSRemoveHandler2(&frames[i]);
    EXPECT_EQ(_KSExceptionHandlerCount(), 0u);
    EXPECT_EQ(_KSCurrentThreadRecord()->excHandlers->capacity, 48u) << "the stack never shrinks";
  });
}

TEST_F(Frames, RemovingAnOuterFrameDiscardsTheFramesLeftAboveIt) {
  KSHandler2 outer, middle, inner;
  _KSAddHandler2(&outer);
  _KSAddAltHandler2(recordAlt, tag(1));
  _KSAddHandler2(&middle);  // as if its code had returned without removing it
  _KSAddAltHandler2(recordAlt, tag(2));
  _KSAddHandler2(&inner);
  _KSAddAltHandler2(recordAlt, tag(3));
  _KSAddAltHandler2(recordAlt, tag(4));

  LogCapture log;
  _KSRemoveHandler2(&outer);
  EXPECT_EQ(log.count("*** Exception handlers were not properly removed. Some code has jumped or returned out of "
                      "an KS_DURING...KS_HANDLER region without using the KS_VOIDRETURN or KS_VALUERETURN macros."),
            1u);
  EXPECT_EQ(_KSExceptionHandlerCount(), base);
  // The discarded frames' handlers, top frame first, each list in order; the removed frame's are not called.
  EXPECT_EQ(altCalls, (std::vector<AltCall>{{nullptr, 3}, {nullptr, 4}, {nullptr, 2}}));

  _KSRemoveHandler2(&middle);
  EXPECT_EQ(log.count("*** Attempt to remove unrecognized exception handler 0x"), 1u);
  EXPECT_EQ(_KSExceptionHandlerCount(), base);
}

TEST_F(Frames, AForeignCppExceptionPassingAGuardedBlockPopsItsFrame) {
  bool caught = false;
  try {
    KS_DURING {
      _KSAddAltHandler2(recordAlt, tag(7));
      throw std::runtime_error("foreign");
    }
    KS_HANDLER {
      ADD_FAILURE() << "only raises reach a handler block";
    }
    KS_ENDHANDLER
  } catch (const std::runtime_error&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(_KSExceptionHandlerCount(), base);
  EXPECT_EQ(altCalls, (std::vector<AltCall>{{nullptr, 7}}));
}

namespace {

int returnFromBlock(int how) {
  KS_DURING {
    if (how == 0) KS_VALUERETURN(10, int);
    if (how == 1) return 11;  // a plain return leaves the block as well
  }
  KS_HANDLER {
  }
  KS_ENDHANDLER
  return 12;
}

void voidReturnFromBlock(int* reached) {
  KS_DURING {
    *reached = 1;
    KS_VOIDRETURN;
  }
  KS_HANDLER {
  }
  KS_ENDHANDLER
  *reached = 2;
}

}  // namespace

TEST_F(Frames, ReturningFromAGuardedBlockRemovesItsFrame) {
  LogCapture log;
  EXPECT_EQ(returnFromBlock(0), 10);
  EXPECT_EQ(returnFromBlock(1), 11);
  EXPECT_EQ(returnFromBlock(2), 12);
  int reached = 0;
  voidReturnFromBlock(&reached);
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(_KSExceptionHandlerCount(), base);
  EXPECT_TRUE(log.captured.empty());
}

TEST_F(Frames, ARaiseSentToAFrameWithoutABlockGoesOnToTheEnclosingBlock) {
  KSHandler2 bare;
  KSException* caught = nullptr;
  LogCapture log;
  KS_DURING {
    _KSAddAltHandler2(recordAlt, tag(1));
    _KSAddHandler2(&bare);  // pushed by hand, no try of its own
    _KSAddAltHandler2(recordAlt, tag(2));
    raiseRange("through");
  }
  KS_HANDLER {
    caught = localException;
  }
  KS_ENDHANDLER
  ASSERT_NE(caught, nullptr);
  EXPECT_EQ(_KSExceptionObjectFromHandler2(&bare), caught);
  EXPECT_EQ(altCalls, (std::vector<AltCall>{{caught, 2}, {caught, 1}}));
  EXPECT_EQ(_KSExceptionHandlerCount(), base);
}

TEST_F(Frames, TheRaiseFunctionCanBeReplacedAndRestored) {
  static KSException* seen;
  seen = nullptr;
  KSException* exception = KSException::class_()->exceptionWithName_reason_userInfo(KSGenericException,
                                                                                     ks::str<"kept">(), nil);
  _KSSetExceptionRaiser([](KSException* e) { seen = e; });
  exception->raise();  // the replacement returns, so raise does too
  _KSSetExceptionRaiser(nullptr);
  EXPECT_EQ(seen, exception);
  EXPECT_EQ(_KSExceptionRaiser(), &_KSRaiseError);
  EXPECT_EQ(__KSExceptionRaiser, &_KSRaiseError);
  // The variable itself is what raise calls.
  seen = nullptr;
  __KSExceptionRaiser = [](KSException* e) { seen = e; };
  exception->raise();
  __KSExceptionRaiser = _KSRaiseError;
  EXPECT_EQ(seen, exception);

  KSUncaughtExceptionHandler handler = [](KSException*) {};
  KSSetUncaughtExceptionHandler(handler);
  EXPECT_EQ(_KSUncaughtExceptionHandler, handler);
  KSSetUncaughtExceptionHandler(nullptr);
  EXPECT_EQ(_KSUncaughtExceptionHandler, nullptr);
}

TEST_F(Frames, LoggingSwitchWritesTheFrameTexts) {
  LogCapture log;
  KSException::class_()->_enableLogging(YES);
  KS_DURING {
    raiseRange("logged");
  }
  KS_HANDLER {
  }
  KS_ENDHANDLER
  KSException::class_()->_enableLogging(NO);
  // Each log line closes an autorelease level of its own, whose pop adds a
  // frame too: the block's frame is among several.
  EXPECT_GE(log.count("Added top exception handler "), 1u);
  EXPECT_EQ(log.count("Raising exception logged with handler"), 1u);
  EXPECT_EQ(_KSExceptionLogging, NO);
}

using FramesDeathTest = Frames;

// The name and reason are the last lines of standard error, and what the
// program left in its standard output buffer (a file here, so fully
// buffered) is written before the process ends.
TEST_F(FramesDeathTest, AnUncaughtExceptionIsLoggedLastAndEndsTheProcess) {
  char outPath[] = "/tmp/uncaughtXXXXXX";
  int fd = mkstemp(outPath);
  ASSERT_GE(fd, 0);
  close(fd);
  auto raiseUncaught = [&outPath] {
    ks::setSystemLogSink([](const char*, const char*) {});
    if (!freopen(outPath, "w", stdout)) _exit(2);
    setvbuf(stdout, nullptr, _IOFBF, 4096);
    printf("printed before the raise");
    KSSetUncaughtExceptionHandler([](KSException* e) { fprintf(stderr, "handler saw %s\n", e->name()->cString()); });
    KSException::class_()->raise_format(KSRangeException, ks::str<"%d\nsecond line">(), 5);
    fprintf(stderr, "raise returned\n");
    _exit(0);
  };
  EXPECT_DEATH(raiseUncaught(), "handler saw KSRangeException.*stack: 0x[^\n]*\n"
                                "[^\n]*\\*\\*\\* Uncaught exception: <KSRangeException> 5\\\\nsecond line\n$");
  FILE* out = fopen(outPath, "r");
  ASSERT_NE(out, nullptr);
  char text[64] = {0};
  EXPECT_GT(fread(text, 1, sizeof text - 1, out), 0u);
  fclose(out);
  unlink(outPath);
  EXPECT_STREQ(text, "printed before the raise");
}

TEST(Exception, RaiseFormatFillsTheReasonWithTypedArguments) {
  ks::AutoreleasePool pool;
  KSException* caught = nullptr;
  KS_DURING {
    KSException::class_()->raise_format(KSRangeException, ks::str<"%d">(), 5);
  }
  KS_HANDLER {
    caught = localException;
  }
  KS_ENDHANDLER
  ASSERT_NE(caught, nullptr);
  EXPECT_TRUE(caught->isMemberOfClass(KSException::class_()));
  EXPECT_TRUE(caught->name()->isEqual(KSRangeException));
  EXPECT_EQ(cTextOrNil(caught->reason()), "5");
  EXPECT_EQ(caught->userInfo(), nullptr);

  KS_DURING {
    KSException::class_()->raise_format(KSGenericException, ks::str<"%@|%s|%d|%u|%x|%c|%lld">(), ks::str<"obj">(),
                                        "cs", -5, 7u, 255, 'A', 1LL << 40);
  }
  KS_HANDLER {
    EXPECT_EQ(cTextOrNil(localException->reason()), "obj|cs|-5|7|ff|A|1099511627776");
  }
  KS_ENDHANDLER
}

TEST(Exception, OwnsCopiesOfItsTextsAndARetainOfItsUserInfo) {
  Counted* info = newCounted();
  KSCString* name = ks::newCString("Mine", 4, nullptr);
  {
    ks::AutoreleasePool pool;
    KSException* e = KSException::class_()->exceptionWithName_reason_userInfo(
        name, ks::str<"why">(), info);
    EXPECT_EQ(info->retainCount(), 2u);
    EXPECT_EQ(cTextOrNil(e->name()), "Mine");
    EXPECT_EQ(cTextOrNil(e->reason()), "why");
    EXPECT_EQ(cTextOrNil(e->description()), "why");
    EXPECT_EQ(e->userInfo(), info);
    EXPECT_EQ(e->copy(), e) << "an exception's copy is itself";
    EXPECT_EQ(e->retainCount(), 2u);
    e->release();
  }
  EXPECT_EQ(info->retainCount(), 1u) << "the exception released its user info";
  name->release();
  info->release();

  id bare = KSException::class_()->alloc();
  EXPECT_EQ(ks::as<KSObject>(bare)->init(), nullptr);
}

TEST(Exception, EqualWhenOfTheClassWithAnEqualName) {
  ks::AutoreleasePool pool;
  auto make = [](KSString* name, const char* reason) {
    return KSException::class_()->exceptionWithName_reason_userInfo(name, ks::format("%s", reason), nil);
  };
  KSException* a = make(KSRangeException, "a");
  Counted* other = newCounted();
  struct Case {
    const char* what;
    id candidate;
    bool equal;
  } cases[] = {
      {"same name string", make(KSRangeException, "b"), true},
      {"equal name text", make(ks::format("KSRangeException"), "c"), true},
      {"other name", make(KSGenericException, "a"), false},
      {"not an exception", other, false},
      {"nil", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(a->isEqual(c.candidate), c.equal ? YES : NO) << c.what;
  other->release();
}

namespace {

// Keeps what is encoded and hands it back in order when decoding.
struct ListCoder : KSObject {
  KS_CLASS_FACE(ListCoder)
  std::vector<id>* objects;
  size_t next;
};
void listEncode(ListCoder* self, SEL, id object) { self->objects->push_back(object); }
id listDecode(ListCoder* self, SEL) { return (*self->objects)[self->next++]; }

}  // namespace

KS_CLASS_DEFINITION(ListCoder, KSObject);
KS_REGISTER_CLASS(ListCoder, {ks::method<listEncode>("encodeObject:"), ks::method<listDecode>("decodeObject")});

TEST(Exception, CodesNameReasonAndUserInfoInThatOrder) {
  ks::AutoreleasePool pool;
  Counted* info = newCounted();
  KSException* e = KSException::class_()->exceptionWithName_reason_userInfo(KSRangeException, ks::str<"r">(), info);
  std::vector<id> objects;
  auto* coder = ListCoder::class_()->alloc();
  coder->objects = &objects;
  ks::send<void>(e, ks::sel<"encodeWithCoder:">(), coder);
  EXPECT_EQ(objects, (std::vector<id>{KSRangeException, ks::str<"r">(),
                                      info}));
  auto* decoded = ks::as<KSException>(ks::send<id>(KSException::class_()->alloc(), ks::sel<"initWithCoder:">(), coder));
  EXPECT_EQ(decoded->name(), KSRangeException);
  EXPECT_EQ(cTextOrNil(decoded->reason()), "r");
  EXPECT_EQ(decoded->userInfo(), info);
  decoded->release();
  coder->release();
  info->release();
}

TEST(Exception, CStringRaisesUseTheExportedNameStrings) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* name;
    KSString* exported;
  } cases[] = {{"KSRangeException", KSRangeException},
               {"KSPortTimeoutException", KSPortTimeoutException},
               {"KSParseErrorException", nullptr}};
  for (const Case& c : cases) {
    KS_DURING {
      _KSRaiseWithCStrings(c.name, "because");
    }
    KS_HANDLER {
      if (c.exported) {
        EXPECT_EQ(localException->name(), c.exported);
      }
      EXPECT_EQ(cTextOrNil(localException->name()), c.name);
      EXPECT_EQ(cTextOrNil(localException->reason()), "because");
    }
    KS_ENDHANDLER
  }
}

TEST(AssertionHandler, OnePerThreadLogsWhereAndRaises) {
  ks::AutoreleasePool pool;
  KSAssertionHandler* handler = KSAssertionHandler::class_()->currentHandler();
  EXPECT_EQ(KSAssertionHandler::class_()->currentHandler(), handler);
  KSAssertionHandler* elsewhere = nullptr;
  onNewThread([&] { elsewhere = KSAssertionHandler::class_()->currentHandler(); });
  EXPECT_NE(elsewhere, nullptr);
  EXPECT_NE(elsewhere, handler);

  Counted* object = newCounted();
  LogCapture log;
  Raised inMethod = raisedBy([&] {
    handler->handleFailureInMethod_object_file_lineNumber_description(ks::sel<"count">(), object,
                                                                      ks::str<"Thing.m">(), 12,
                                                                      ks::str<"bad %d of %@">(), 3, ks::str<"x">());
  });
  Raised inFunction = raisedBy([&] {
    handler->handleFailureInFunction_file_lineNumber_description(ks::str<"helper">(), ks::str<"Thing.m">(), 40,
                                                                 ks::str<"plain">());
  });
  EXPECT_EQ(log.count("*** Assertion failure in -[Counted count], Thing.m:12"), 1u);
  EXPECT_EQ(log.count("*** Assertion failure in helper(), Thing.m:40"), 1u);
  EXPECT_EQ(inMethod.name, "KSInternalInconsistencyException");
  EXPECT_EQ(inMethod.reason, "bad 3 of x");
  EXPECT_EQ(inFunction.reason, "plain");
  object->release();
}
