// Start-up, switches, environment, process facts and time.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSPlatformStartUp.h"
#include "keelson/os/KSProcess.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSZone.h"

namespace {

// Sets (or, with null, removes) an environment variable for one scope.
struct ScopedEnv {
  std::string name;
  std::string old;
  bool had;
  ScopedEnv(const char* n, const char* value) : name(n) {
    const char* current = getenv(n);
    had = current != nullptr;
    if (had) old = current;
    if (value) {
      setenv(n, value, 1);
    } else {
      unsetenv(n);
    }
  }
  ~ScopedEnv() {
    if (had) {
      setenv(name.c_str(), old.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

std::string trace;

void report() {
  fprintf(stderr, "debug=%d zombie=%d dealloc=%d hangMalloc=%d hangUncaught=%d negative=%d keep=%d mask=%u trace=%s\n",
          KSDebugEnabled, KSZombieEnabled, KSDeallocateZombies, KSHangOnMallocError, KSHangOnUncaughtException,
          KSNegativeRetainCheckEnabled, KSKeepAllocationStatistics, KSAllocationStatisticsOutputMask, trace.c_str());
}

// Puts the switches back to their load-time values: the library's own
// start-up may already have run in this process.
void resetSwitches() {
  KSDebugEnabled = KSZombieEnabled = KSDeallocateZombies = NO;
  KSHangOnMallocError = KSHangOnUncaughtException = KSNegativeRetainCheckEnabled = NO;
  KSKeepAllocationStatistics = NO;
  KSAllocationStatisticsOutputMask = 0xFFFFFFFFu;
}

KSPlatformStartHooks recordingHooks() {
  KSPlatformStartHooks hooks{};
  hooks.changeConstantStrings = [] { trace += "constants;"; };
  hooks.toDoAtProcessStart = [] {
    // The switches read before this step are in force, the later ones not yet.
    trace += "todo(debug=" + std::to_string(KSDebugEnabled) + ",keep=" + std::to_string(KSKeepAllocationStatistics) +
             ");";
  };
  hooks.enableAutoreleaseRelease = [](BOOL on) { trace += "release=" + std::to_string(on) + ";"; };
  hooks.setAutoreleaseHighWaterMark = [](uint32_t n) { trace += "mark=" + std::to_string(n) + ";"; };
  hooks.setAutoreleaseHighWaterResolution = [](uint32_t n) { trace += "resolution=" + std::to_string(n) + ";"; };
  hooks.enableFreedObjectCheck = [](BOOL on) { trace += "freed=" + std::to_string(on) + ";"; };
  hooks.enableExceptionLogging = [](BOOL on) { trace += "exceptions=" + std::to_string(on) + ";"; };
  hooks.toggleConnectionLogging = [] { trace += "dolog;"; };
  return hooks;
}

}  // namespace

// Each start-up runs in a fresh child process, because the switches are
// process-wide and written once.
TEST(PlatformStartUpDeathTest, SwitchesAndHooksFollowTheEnvironmentInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnv env[] = {
      {"KSDebugEnabled", "Y"},
      {"KSZombieEnabled", "y"},
      {"KSDeallocateZombies", "yes"},
      {"KSHangOnMallocError", "N"},
      {"KSHangOnUncaughtException", ""},
      {"KSNegativeRetainCheckEnabled", nullptr},
      {"KSExceptionLoggingEnabled", "1"},
      {"KSKeepAllocationStatistics", "Y"},
      {"KSAllocationStatisticsOutputMask", "  250abc"},
      {"KSAutoreleaseHighWaterMark", "  250abc"},
      {"KSAutoreleaseHighWaterResolution", nullptr},
      {"KSEnableAutoreleasePool", "No"},
      {"KSAutoreleaseFreedObjectCheckEnabled", "no"},
      {"KSDOLoggingEnabled", "yes"},
  };
  EXPECT_EXIT(
      {
        resetSwitches();
        ks::runPlatformStartUp(recordingHooks());
        report();
        _exit(0);
      },
      testing::ExitedWithCode(0),
      "debug=1 zombie=1 dealloc=1 hangMalloc=0 hangUncaught=0 negative=0 keep=1 mask=250 "
      "trace=constants;todo\\(debug=1,keep=0\\);release=0;mark=250;dolog;\n");
}

TEST(PlatformStartUpDeathTest, EnableAutoreleasePoolOtherThanNDoesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnv pool("KSEnableAutoreleasePool", "Y");
  ScopedEnv freed("KSAutoreleaseFreedObjectCheckEnabled", "Yes");
  EXPECT_EXIT(
      {
        resetSwitches();
        ks::runPlatformStartUp(recordingHooks());
        report();
        _exit(0);
      },
      testing::ExitedWithCode(0), "trace=constants;todo\\(debug=[01],keep=[01]\\);freed=1;\n");
}

TEST(PlatformStartUp, LaterCallsChangeNothingAndTheDefaultZoneIsNamed) {
  _KSInitializePlatform();
  BOOL zombies = KSZombieEnabled;
  uint32_t mask = KSAllocationStatisticsOutputMask;
  ScopedEnv zombie("KSZombieEnabled", "Y");
  ScopedEnv outputMask("KSAllocationStatisticsOutputMask", "7");
  _KSInitializePlatform();
  EXPECT_EQ(KSZombieEnabled, zombies);
  EXPECT_EQ(KSAllocationStatisticsOutputMask, mask);
  ASSERT_NE(KSDefaultMallocZone(), nullptr);
  EXPECT_EQ(KSDefaultMallocZone(), KXDefaultMallocZone());
  EXPECT_STREQ(KSDefaultMallocZone()->name, "KSDefaultZone");
}

TEST(Process, PathAndNameOfThisProgram) {
  if (getenv("KSProcessPath")) GTEST_SKIP() << "KSProcessPath is set in this environment";
  std::string executable = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(_KSProcessPath(), executable);
  EXPECT_STREQ(_KSProcessName(), "Keelson_tests");
  EXPECT_EQ(_KSProcessPath(), _KSProcessPath());  // cached, same pointer
  EXPECT_EQ(_KSProcessID(), getpid());
}

TEST(ProcessDeathTest, KSProcessPathOverridesTheProgramFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnv path("KSProcessPath", "/opt/tools/Tool.EXE");
  EXPECT_EXIT(
      {
        fprintf(stderr, "path=%s name=%s\n", _KSProcessPath(), _KSProcessName());
        _exit(0);
      },
      testing::ExitedWithCode(0), "path=/opt/tools/Tool.EXE name=Tool\n");
}

TEST(Process, NameFromPath) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/opt/tools/Tool.EXE", "Tool"}, {"/x/Tool.exe.", "Tool"},   {"a", "a"},
      {"/x/Tool", "Tool"},             {"Tool.Exe", "Tool"},       {"/x/archive.exe.gz", "archive.exe.gz"},
      {"exe", "exe"},                  {"/x/dir/", "/x/dir/"},     {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ks::processNameFromPath(c.path), c.name) << c.path;
}

TEST(Process, ErrnoMessage) {
  errno = ENOENT;
  EXPECT_STREQ(_KSErrnoMessage(), strerror(ENOENT));
  for (int unknown : {0, -1, 99999}) {
    errno = unknown;
    EXPECT_STREQ(_KSErrnoMessage(), "unknown error") << unknown;
  }
}

TEST(Environment, LookupIsExactAndCaseSensitive) {
  ScopedEnv var("KS_TEST_VARIABLE", "a=b");
  ScopedEnv prefix("KS_TEST", nullptr);
  EXPECT_STREQ(_KSGetEnvironmentVariable("KS_TEST_VARIABLE"), "a=b");
  EXPECT_EQ(_KSGetEnvironmentVariable("KS_TEST"), nullptr);  // a prefix of another name
  EXPECT_EQ(_KSGetEnvironmentVariable("ks_test_variable"), nullptr);
  EXPECT_EQ(_KSGetEnvironmentVariable(nullptr), nullptr);
  ScopedEnv empty("KS_TEST_EMPTY", "");
  EXPECT_STREQ(_KSGetEnvironmentVariable("KS_TEST_EMPTY"), "");
}

TEST(Environment, ArgumentsWereCaptured) {
  ASSERT_GE(_KSArgc, 1);
  ASSERT_NE(_KSArgv, nullptr);
  EXPECT_NE(strstr(_KSArgv[0], "Keelson_tests"), nullptr);
  EXPECT_EQ(_KSArgv[_KSArgc], nullptr);
}

TEST(Environment, UnsignedNumbers) {
  struct Case {
    const char* text;
    uint32_t value;
    ptrdiff_t stop;  // offset of the end pointer
    bool rangeError;
  } cases[] = {
      {"  250abc", 250, 5, false}, {"0x1F", 31, 4, false},          {"010", 8, 3, false},
      {"-1", 0xFFFFFFFFu, 2, false}, {"+7", 7, 2, false},           {"4294967295", 0xFFFFFFFFu, 10, false},
      {"4294967296", 0xFFFFFFFFu, 10, true}, {"abc", 0, 0, false}, {"", 0, 0, false},
      {"--5", 0, 0, false},        {"  ", 0, 0, false},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    errno = 0;
    EXPECT_EQ(_KSCStringToUnsignedLong(c.text, &end), c.value) << '"' << c.text << '"';
    EXPECT_EQ(end - c.text, c.stop) << '"' << c.text << '"';
    EXPECT_EQ(errno == ERANGE, c.rangeError) << '"' << c.text << '"';
  }
  EXPECT_EQ(_KSCStringToUnsignedLong(nullptr, nullptr), 0u);
}

TEST(Environment, InstallationRoot) {
  // Without the variable, the tree whose Executables/ holds the library:
  // here the build tree.
  struct Case {
    const char* value;
    const char* root;
  } cases[] = {{"/opt//tarvo/", "/opt/tarvo"},
               {"/opt/tarvo", "/opt/tarvo"},
               {"/", "/"},
               {"", TARVO_TEST_BUILD_DIR},
               {nullptr, TARVO_TEST_BUILD_DIR}};
  EXPECT_EQ(ks::libraryRootPath(), TARVO_TEST_BUILD_DIR);
  for (const Case& c : cases) {
    ScopedEnv root("TARVO_ROOT", c.value);
    EXPECT_EQ(ks::rootDirectoryPath(), c.root) << (c.value ? c.value : "(unset)");
  }
}

TEST(Time, ReferenceDateConversions) {
  struct Case {
    int64_t unixSeconds;
    long nanoseconds;
    double reference;
  } cases[] = {
      {978307200, 0, 0.0},
      {978307200, 500000000, 0.5},
      {0, 0, -978307200.0},
      {1700000000, 250000000, 721692800.25},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ks::referenceTimeFromUNIX(c.unixSeconds, c.nanoseconds), c.reference) << c.unixSeconds;
  }
}

// time() reads the coarse clock, which can lag the precise one by a tick
// and so sit a second behind it near a second's boundary: both bounds come
// from the precise clock the functions read.
static time_t preciseSeconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

TEST(Time, CurrentTimeAgreesWithTheSystemClock) {
  time_t before = preciseSeconds();
  double reference = _KSCurrentTime();
  int64_t unixNow = _KSCurrentUNIXTime();
  time_t after = preciseSeconds();
  EXPECT_GE(reference + 978307200.0, static_cast<double>(before));
  EXPECT_LT(reference + 978307200.0, static_cast<double>(after) + 1.0);
  EXPECT_GE(unixNow, before);
  EXPECT_LE(unixNow, after);
}
