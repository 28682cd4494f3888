// Process information: the environment rules, the arguments of a program
// started under another name, unique strings, the process name in the log,
// and the operating-system tables.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <set>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSProcess.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"

namespace process_info_test {

namespace {

KSProcessInfo* info() { return KSProcessInfo::class_()->processInfo(); }

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

TEST(ProcessInfo, EnvironmentKeepsTheTextAfterTheFirstEqualsAndSkipsEntriesWithoutOne) {
  ks::AutoreleasePool pool;
  char a[] = "A=B=C", plain[] = "NOEQUALS", empty[] = "EMPTY=", lead[] = "=lead";
  char* vector[] = {a, plain, empty, lead, nullptr};
  KSDictionary* environment = ks::environmentFromVector(vector);
  struct Case {
    const char* key;
    const char* value;  // null: absent
  } cases[] = {{"A", "B=C"}, {"NOEQUALS", nullptr}, {"EMPTY", ""}, {"", "lead"}};
  EXPECT_EQ(environment->count(), 3u);
  for (const Case& c : cases) {
    auto* value = ks::as<KSString>(environment->objectForKey(KSString::class_()->stringWithCString(c.key)));
    if (c.value)
      EXPECT_EQ(utf8TextOrNil(value), c.value) << c.key;
    else
      EXPECT_EQ(value, nullptr) << c.key;
  }
  EXPECT_EQ(ks::environmentFromVector(nullptr)->count(), 0u);
}

TEST(ProcessInfo, EnvironmentIsTheProcessEnvironmentBuiltOnce) {
  ks::AutoreleasePool pool;
  KSDictionary* environment = info()->environment();
  EXPECT_EQ(info()->environment(), environment);
  const char* path = getenv("PATH");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(environment->objectForKey(ks::str<"PATH">()))), path);
}

// Run again as a child under another argv[0], this test checks the first
// argument is still the program's own path, then the arguments as given.
TEST(ProcessInfo, ArgumentsStartWithTheProgramPathUnderAnyName) {
  ks::AutoreleasePool pool;
  char* self = realpath("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  std::string program = self;
  free(self);
  const char* given = "an argument";
  const char* notUTF8 = "caf\xe9";
  if (getenv("KS_ARGUMENTS_CHILD")) {
    KSArray* arguments = info()->arguments();
    ASSERT_EQ(arguments->count(), 3u);
    EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(arguments->objectAtIndex(0))), program);
    EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(arguments->objectAtIndex(1))), given);
    EXPECT_STREQ(ks::as<KSString>(arguments->objectAtIndex(2))->fileSystemRepresentation(), notUTF8)
        << "bytes that are not UTF-8 come back unchanged";
    return;
  }
  ostest::ChildOptions options;
  options.name = "another-name";
  options.arguments = {given, notUTF8};
  ostest::ChildRun run = ostest::runTestInChild("ProcessInfo.ArgumentsStartWithTheProgramPathUnderAnyName",
                                                {"KS_ARGUMENTS_CHILD=1", "KSProcessPath"}, options);
  EXPECT_TRUE(run.passed()) << run.failure();

  // The program may replace them.
  KSArray* original = info()->arguments();
  KSArray* replaced = KSArray::class_()->arrayWithObject(ks::str<"x">());
  info()->setArguments(replaced);
  EXPECT_EQ(info()->arguments(), replaced);
  info()->setArguments(original);
}

TEST(ProcessInfo, UniqueStringsShareThePrefixAndCountUpByOne) {
  ks::AutoreleasePool pool;
  double before = _KSCurrentTime();
  std::string first = utf8TextOrNil(info()->globallyUniqueString());
  std::string second = utf8TextOrNil(info()->globallyUniqueString());
  std::vector<std::string> a = split(first, '_'), b = split(second, '_');
  ASSERT_GE(a.size(), 5u) << first;
  ASSERT_EQ(a.size(), b.size()) << second;
  size_t last = a.size() - 1;
  for (size_t i = 0; i < last; i++) EXPECT_EQ(a[i], b[i]) << first << " / " << second;
  EXPECT_EQ(std::stoll(b[last]), std::stoll(a[last]) + 1);
  // host (which may itself hold "_"), process ID, start time, name hash.
  std::string host = utf8TextOrNil(info()->hostName());
  EXPECT_EQ(first.rfind(host + "_", 0), 0u) << first;
  EXPECT_EQ(a[last - 3], std::to_string(getpid()));
  long start = std::stol(a[last - 2]);
  EXPECT_LE(start, long(_KSCurrentTime()) + 1);
  EXPECT_GE(start, long(before) - 100000) << "the prefix is made on the first call of the process";
  EXPECT_EQ(a[last - 1], std::to_string(int(info()->processName()->hash())));
}

TEST(ProcessInfoConcurrency, ThreadsGetDifferentUniqueStrings) {
  _KSBecomeMultiThreaded();
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&made, t] {
      ks::AutoreleasePool pool;
      for (int i = 0; i < kEach; i++) made[size_t(t)].push_back(utf8TextOrNil(info()->globallyUniqueString()));
    });
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const auto& strings : made) distinct.insert(strings.begin(), strings.end());
  EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
}

TEST(ProcessInfo, ANewProcessNameIsTheOneTheLogWrites) {
  ks::AutoreleasePool pool;
  KSString* original = info()->processName();
  EXPECT_EQ(utf8TextOrNil(original), _KSProcessName());
  info()->setProcessName(ks::str<"renamed-process">());
  EXPECT_EQ(utf8TextOrNil(info()->processName()), "renamed-process");
  std::string line;
  {
    ostest::StderrCapture capture;
    KSLog(ks::str<"after the rename">());
    line = capture.text();
  }
  info()->setProcessName(original);
  EXPECT_NE(line.find("renamed-process[" + std::to_string(getpid()) + "] after the rename"), std::string::npos)
      << line;
}

TEST(ProcessInfo, TheUserIsTheEffectiveAccount) {
  ks::AutoreleasePool pool;
  const passwd* account = getpwuid(geteuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(utf8TextOrNil(info()->userName()), account->pw_name);
  std::string gecos = account->pw_gecos ? account->pw_gecos : "";
  EXPECT_EQ(utf8TextOrNil(info()->userFullName()), gecos.substr(0, gecos.find(',')));
  const char* home = getenv("HOME");
  if (home && *home == '/' && strlen(home) > 1 && home[strlen(home) - 1] != '/') {
    EXPECT_EQ(utf8TextOrNil(info()->userHomeDirectory()), home);
  }
}

TEST(ProcessInfo, OperatingSystemTables) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(info()->operatingSystem(), uint32_t(KSLinuxOperatingSystem));
  EXPECT_EQ(utf8TextOrNil(info()->operatingSystemName()), "KSLinuxOperatingSystem");
  KSDictionary* platforms = info()->platformOSDictionary();
  struct Case {
    const char* name;
    const char* platform;
  } cases[] = {{"KSWindowsNTOperatingSystem", "win32"}, {"KSWindows95OperatingSystem", "win32"},
               {"KSSolarisOperatingSystem", "solaris"}, {"KSHPUXOperatingSystem", "hpux"},
               {"KSMACHOperatingSystem", "mach"},       {"KSLinuxOperatingSystem", "linux"}};
  EXPECT_EQ(platforms->count(), 6u);
  for (const Case& c : cases)
    EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(platforms->objectForKey(KSString::class_()->stringWithCString(c.name)))),
              c.platform);
}

}  // namespace process_info_test
