// The native-stub protocol end to end: the Java test driver
// (trestletest.StubDriver) loads the test binding libraries by name and
// calls their generated natives of every shape and kind on the shared
// machine; each of its runs answers "N passed, M failed" on its first line,
// then one line per failure.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keelson/objects/tests/objects_test_support.h"
#include "trestle/KSJavaBridge.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleRuntimeNatives.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

class StubProtocol : public trestletest::BridgeTest {
 protected:
  // Runs the driver's static method and checks its count line.
  void expectDriverPasses(const char* method) {
    jclass driver = JAVAFindClass(env, "trestletest/StubDriver");
    ASSERT_NE(driver, nullptr);
    jmethodID run = env->GetStaticMethodID(driver, method, "()Ljava/lang/String;");
    ASSERT_NE(run, nullptr);
    auto answer = static_cast<jstring>(env->CallStaticObjectMethod(driver, run));
    ASSERT_FALSE(env->ExceptionCheck());
    ASSERT_NE(answer, nullptr);
    const char* chars = env->GetStringUTFChars(answer, nullptr);
    std::string text(chars);
    env->ReleaseStringUTFChars(answer, chars);
    std::printf("%s: %s\n", method, text.c_str());
    std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << text;
    EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
  }
};

TEST_F(StubProtocol, JavaDriverPassesEveryCase) { expectDriverPasses("runAll"); }

// The entry's exception reaches Java after the two complaint lines under
// the banner of the library being loaded.
TEST_F(StubProtocol, LoaderCasesAndTheirComplaints) {
  LogCapture log;
  expectDriverPasses("runLoading");
  size_t banner = log.captured.size();
  for (size_t i = 0; i < log.captured.size(); ++i) {
    if (log.captured[i].rfind("Trestle: while loading TrestleStubRaising (", 0) == 0) banner = i;
  }
  ASSERT_LT(banner + 2, log.captured.size() + 0) << "no banner for TrestleStubRaising";
  EXPECT_EQ(log.captured[banner + 1].rfind("while trying to initialize wrapper library ", 0), 0u)
      << log.captured[banner + 1];
  EXPECT_NE(log.captured[banner + 1].find("libTrestleStubRaising.so:"), std::string::npos);
  EXPECT_EQ(log.captured[banner + 2].rfind("caught exception KSInvalidArgumentException: ", 0), 0u)
      << log.captured[banner + 2];
}

// Symbols of loaded modules only: by the path, by the file name alone,
// and never by loading one.
TEST_F(StubProtocol, SymbolsAreFoundInLoadedLibrariesOnly) {
  expectDriverPasses("runAll");  // loads libTrestleStubTest.so
  std::string loaded = std::string(TARVO_TEST_BUILD_DIR) + "/Executables/libTrestleStubTest.so";
  struct Case {
    std::string library;
    const char* symbol;
    bool found;
  } cases[] = {
      {loaded, "TrestleStubTestInitialization", true},
      {"/elsewhere/libTrestleStubTest.so", "TrestleStubTestInitialization", true},
      {loaded, "NoSuchSymbolAnywhere", false},
      {std::string(TARVO_TEST_BUILD_DIR) + "/Executables/libTrestleStubNeverLoaded.so", "TrestleStubTestInitialization",
       false},
  };
  for (const Case& c : cases) {
    void* address = KSJavaBridge::class_()->_addressOfSymbol_inLibrary(c.symbol, c.library.c_str());
    EXPECT_EQ(address != nullptr, c.found) << c.library << " " << c.symbol;
    EXPECT_EQ(address, _KSAddressOfFunctionInLibrary(c.library.c_str(), c.symbol));
  }
}

}  // namespace
