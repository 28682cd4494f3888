// Sessions, session stores and statistics stores used from Java in the
// test host, and the symbol check of the web package's tables. The Java
// driver (velorajavatest.SessionDriver) runs the cases as tables on the
// process's application, a plain VLApplication made here as a program's
// start-up makes one; here the log and the library's functions are seen.
#include <gtest/gtest.h>
#include <jni.h>

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "java-bindings/velora/tests/velorajava_test_support.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleRuntimeNatives.h"

namespace {

using velorajavatest::classNamed;
using velorajavatest::text;

class SessionDisplayGroup : public velorajavatest::Core {
 protected:
  // The one application, listening (if ever) at a port of the system's
  // choice, dispatching on the main thread.
  void makeApplication() {
    load();
    if (ks::send<id>(classNamed("VLApplication"), ks::sel<"application">())) return;
    id number = classNamed("KSNumber");
    id base = classNamed("VLApplication");
    ks::send<void>(base, ks::sel<"setPort:">(), ks::send<id>(number, ks::sel<"numberWithInt:">(), 0));
    ks::send<void>(base, ks::sel<"setWorkerThreadCount:">(), ks::send<id>(number, ks::sel<"numberWithInt:">(), 0));
    ASSERT_NE(ks::send<id>(ks::send<id>(base, ks::sel<"alloc">()), ks::sel<"init">()), nullptr);
  }
  // A static method of the session driver answering a string, with no argument or one string.
  jstring callDriver(const char* method, const char* argument = nullptr) {
    jclass cls = JAVAFindClass(env, "velorajavatest/SessionDriver");
    EXPECT_NE(cls, nullptr);
    if (!cls) return nullptr;
    jmethodID id = env->GetStaticMethodID(cls, method, argument ? "(Ljava/lang/String;)Ljava/lang/String;"
                                                               : "()Ljava/lang/String;");
    EXPECT_NE(id, nullptr) << method;
    if (!id) return nullptr;
    auto answer = static_cast<jstring>(argument ? env->CallStaticObjectMethod(cls, id, env->NewStringUTF(argument))
                                                : env->CallStaticObjectMethod(cls, id));
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      ADD_FAILURE() << method << " threw";
      return nullptr;
    }
    return answer;
  }
};

TEST_F(SessionDisplayGroup, JavaUsesSessionsTheirStoresAndTheStatisticsStore) {
  makeApplication();
  char pattern[] = "/tmp/velorajava-session-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  {
    LogCapture log;
    expectPasses(callDriver("runSessions", pattern));
    // The class operation writes its text as it is, never as a format.
    EXPECT_EQ(log.count("session log line 100% %@ from no session"), 1u);
    // The application's class has debugging off: no debug line.
    EXPECT_EQ(log.count("session debug line from no session"), 0u);
  }
  std::filesystem::remove_all(pattern);
}

// Every native the package's classes with tables declare has the library's
// function of its row, and each class has its table's count of natives, of
// them so many static.
TEST_F(SessionDisplayGroup, EveryNativeOfThePackageHasItsStubFunction) {
  load();
  std::map<std::string, std::pair<size_t, size_t>> counts;
  std::istringstream lines(text(env, callDriver("nativeMethods")));
  std::string line;
  while (std::getline(lines, line)) {
    size_t dot = line.find('.');
    ASSERT_NE(dot, std::string::npos) << line;
    size_t space = line.find(' ');
    std::string cls = line.substr(0, dot);
    std::string method = line.substr(dot + 1, space == std::string::npos ? std::string::npos : space - dot - 1);
    counts[cls].first++;
    counts[cls].second += space != std::string::npos;
    std::string symbol = "Java_brisen_amberlin_velora_" + cls + "_" + method + "_stub";
    EXPECT_NE(_KSAddressOfFunctionInLibrary(velorajavatest::libraryPath().c_str(), symbol.c_str()), nullptr)
        << symbol;
  }
  const std::map<std::string, std::pair<size_t, size_t>> expected = {
      {"VLApplication", {142, 50}}, {"VLAdaptor", {7, 0}},       {"VLRequestHandler", {3, 0}},
      {"VLRequest", {34, 0}},       {"VLResponse", {30, 4}},     {"VLCookie", {15, 2}},
      {"VLContext", {27, 1}},       {"VLAssociation", {8, 2}},   {"VLElement", {3, 0}},
      {"VLDynamicElement", {1, 0}}, {"VLComponent", {47, 3}},    {"VLSession", {34, 2}},
      {"VLSessionStore", {7, 1}},   {"VLStatisticsStore", {17, 0}}, {"VLDisplayGroup", {75, 0}},
  };
  EXPECT_EQ(counts, expected);
}

}  // namespace
