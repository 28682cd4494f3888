// Where the application says it can be reached: the web-server and direct
// URLs made from the adaptor URL and the primary adaptor's port, the line
// printed at launch and the browser-opening program started with the URL;
// the web server's configuration file; and the default model group made
// once from the bundles' model directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/model/OVModelGroup.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/VLMadeOnce.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// The engine tests' application with the debug lines on again: the echo
// application keeps them quiet.
struct VLURLTestApplication : VLEchoApplication {
  KS_CLASS_FACE(VLURLTestApplication)
};

namespace {

namespace fs = std::filesystem;

void debugWithFormat(VLURLTestApplication* self, SEL cmd, KSString* format, KSArgList arguments) {
  ks::sendSuper<void>(&VLEchoApplication::_obrt_class, self, cmd, format, arguments);
}
using vltest::S;
using vltest::text;

void writeFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << contents;
}

// The log writes a line break inside a message as the two characters "\n".
bool logHas(const vltest::LogCapture& log, std::string part) {
  for (size_t at = part.find('\n'); at != std::string::npos; at = part.find('\n', at + 2)) part.replace(at, 1, "\\n");
  for (const std::string& line : log.captured)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

std::string all(const vltest::LogCapture& log) {
  std::string lines;
  for (const std::string& line : log.captured) lines += line + "\n";
  return lines;
}

// The engine world's application "Shop" with a primary adaptor on port 5123
// (or none), the settings these tests change put back when it ends.
class VLApplicationURLs : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLApplication* app = ks::as<VLApplication>(VLApp);
  KSArray* savedAdaptors = app->_adaptors;
  KSString* savedAdaptorURL = KSRetain(VLApplication::class_()->cgiAdaptorURL());
  BOOL savedDebugging = VLApplication::class_()->isDebuggingEnabled();
  BOOL savedDirect = VLApplication::class_()->isDirectConnectEnabled();
  BOOL savedAutoOpen = VLApplication::class_()->autoOpenInBrowser();
  std::string savedRoot = getenv("TARVO_ROOT") ? getenv("TARVO_ROOT") : "";
  Class savedClass = app->isa;

  ~VLApplicationURLs() override {
    app->isa = savedClass;
    KSRelease(app->_adaptors);
    app->_adaptors = savedAdaptors;
    VLApplication::class_()->setCGIAdaptorURL(savedAdaptorURL);
    KSRelease(savedAdaptorURL);
    VLApplication::class_()->setDebuggingEnabled(savedDebugging);
    VLApplication::class_()->setDirectConnectEnabled(savedDirect);
    VLApplication::class_()->setAutoOpenInBrowser(savedAutoOpen);
    if (savedRoot.empty())
      unsetenv("TARVO_ROOT");
    else
      setenv("TARVO_ROOT", savedRoot.c_str(), 1);
  }

  void SetUp() override {
    KSRetain(savedAdaptors);
    // A subclass without instance variables of its own: the object stays valid.
    app->isa = reinterpret_cast<Class>(VLURLTestApplication::class_());
    useAdaptor(true);
  }

  void useAdaptor(bool present) {
    KSArray* adaptors = KSArray::class_()->array();
    if (present) {
      VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(5123, 0));
      adaptors = KSArray::class_()->arrayWithObject(adaptor);
      KSRelease(adaptor);
    }
    KSRelease(app->_adaptors);
    app->_adaptors = KSRetain(adaptors);
  }

  static void setAdaptorURL(const char* url) { VLApplication::class_()->setCGIAdaptorURL(url ? S(url) : nil); }
};

TEST_F(VLApplicationURLs, TheURLsKeepTheAdaptorURLsSchemeHostAndPathWithThePrimaryPortAndTheName) {
  struct Case {
    const char* adaptorURL;
    bool adaptor;
    const char* direct;     // nullptr: no URL
    const char* webserver;  // nullptr: no URL
  } cases[] = {
      {"http://localhost:1234/cgi-bin/Velora", true, "http://localhost:5123/cgi-bin/Velora/Shop",
       "http://localhost:1234/cgi-bin/Velora/Shop"},
      {"http://localhost/cgi-bin/Velora", true, "http://localhost:5123/cgi-bin/Velora/Shop",
       "http://localhost/cgi-bin/Velora/Shop"},
      {"http://localhost", true, "http://localhost:5123/Shop", "http://localhost/Shop"},
      {"http://localhost/", true, "http://localhost:5123/Shop", "http://localhost//Shop"},
      {"localhost/cgi-bin/Velora", true, nullptr, "localhost/cgi-bin/Velora/Shop"},
      {"http://", true, nullptr, "http:///Shop"},
      {"http://localhost/cgi-bin/Velora", false, nullptr, "http://localhost/cgi-bin/Velora/Shop"},
      {nullptr, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.adaptorURL ? c.adaptorURL : "(no adaptor URL)") + (c.adaptor ? "" : ", no adaptor");
    useAdaptor(c.adaptor);
    setAdaptorURL(c.adaptorURL);
    std::string first = text(app->_directConnectURL());
    // A second computation gives the same text: the adaptor URL was not changed.
    EXPECT_EQ(text(app->_directConnectURL()), first) << label;
    EXPECT_EQ(first, c.direct ? c.direct : "(nil)") << label;
    EXPECT_EQ(text(VLApplication::class_()->cgiAdaptorURL()), c.adaptorURL ? c.adaptorURL : "(nil)") << label;
    EXPECT_EQ(text(app->_webserverConnectURL()), c.webserver ? c.webserver : "(nil)") << label;
  }
}

TEST_F(VLApplicationURLs, TheInitialURLIsPrintedOnlyWhileDebuggingAndVerbatim) {
  struct Case {
    const char* adaptorURL;
    BOOL direct;
    BOOL debugging;
    const char* printed;  // nullptr: nothing printed
    const char* url;      // the line after it, which holds the URL alone
  } cases[] = {
      {"http://127.0.0.1/cgi-bin/Velora", NO, YES, "Your application's URL is:", "http://127.0.0.1/cgi-bin/Velora/Shop"},
      {"http://127.0.0.1/cgi-bin/Velora", YES, YES, "Your application's URL is:",
       "http://127.0.0.1:5123/cgi-bin/Velora/Shop"},
      // Read as a format, "%%" would print as one "%".
      {"http://127.0.0.1/a%20b%%c", NO, YES, "Your application's URL is:", "http://127.0.0.1/a%20b%%c/Shop"},
      {nullptr, NO, YES, "Unable to compute your application's URL.", nullptr},
      {"http://127.0.0.1/cgi-bin/Velora", NO, NO, nullptr, nullptr},
  };
  VLApplication::class_()->setAutoOpenInBrowser(NO);
  for (const Case& c : cases) {
    setAdaptorURL(c.adaptorURL);
    VLApplication::class_()->setDirectConnectEnabled(c.direct);
    VLApplication::class_()->setDebuggingEnabled(c.debugging);
    vltest::LogCapture log;
    app->_openInitialURL();
    if (!c.printed) {
      EXPECT_TRUE(log.captured.empty()) << log.captured.front();
      continue;
    }
    EXPECT_TRUE(logHas(log, c.printed)) << c.printed << " in:\n" << all(log);
    if (c.url) {
      // The URL's line follows the heading's, and ends with the URL.
      size_t heading = 0;
      while (heading < log.captured.size() && log.captured[heading].find(c.printed) == std::string::npos) heading++;
      ASSERT_LT(heading + 1, log.captured.size()) << all(log);
      std::string line = log.captured[heading + 1];
      while (!line.empty() && line.back() == '\n') line.pop_back();
      EXPECT_TRUE(line.size() >= std::strlen(c.url) && line.compare(line.size() - std::strlen(c.url), std::string::npos,
                                                                    c.url) == 0)
          << line;
      EXPECT_EQ(log.captured[heading].find("\\n"), std::string::npos) << log.captured[heading];
    }
    EXPECT_EQ(logHas(log, "No user default provided for key \"VLCGIAdaptorURL\""), c.adaptorURL == nullptr)
        << c.printed;
  }
}

// A program of the tests' own under a temporary root stands in for the
// browser opener: it records how many arguments it got and the first.
TEST_F(VLApplicationURLs, AutoOpenStartsTheOpenerOnceWithTheURLAsOneArgument) {
  char pattern[] = "/tmp/vlopenXXXXXX";
  fs::path root = mkdtemp(pattern);
  fs::path program = root / "Velora/Executables/VLOpenURL";
  fs::path record = root / "opened";
  setenv("TARVO_ROOT", root.c_str(), 1);
  VLApplication::class_()->setDebuggingEnabled(YES);
  VLApplication::class_()->setDirectConnectEnabled(NO);
  VLApplication::class_()->setAutoOpenInBrowser(YES);
  setAdaptorURL("http://127.0.0.1/cgi bin;rm x");
  std::string url = "http://127.0.0.1/cgi bin;rm x/Shop";
  {
    vltest::LogCapture log;
    app->_openInitialURL();
    EXPECT_TRUE(logHas(log, "VLApplication: Cannot launch browser -- unable to locate " + program.string() + "."));
  }
  writeFile(program, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" >> '" + record.string() + "'\n");
  chmod(program.c_str(), 0755);
  vltest::LogCapture log;
  app->_openInitialURL();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (vltest::fileText(record).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(vltest::fileText(record), "1\n" + url + "\n");
  EXPECT_TRUE(logHas(log, "Opening application's URL in Browser:"));
  EXPECT_TRUE(logHas(log, url));
  fs::remove_all(root);
}

TEST(VLWebServerConfig, TheAdaptorURLComesFromTheConfigurationFileBelowTheRoot) {
  struct Case {
    const char* contents;  // nullptr: no file
    const char* adaptorURL;
  } cases[] = {
      {"{ VLAdaptorURL = \"http://127.0.0.1/cgi-bin/Velora\"; }", "http://127.0.0.1/cgi-bin/Velora"},
      {"{ Other = x; }", "(nil)"},
      {"{ unclosed = ", nullptr},
      {nullptr, nullptr},
  };
  std::string savedRoot = getenv("TARVO_ROOT") ? getenv("TARVO_ROOT") : "";
  char pattern[] = "/tmp/vlconfXXXXXX";
  fs::path root = mkdtemp(pattern);
  setenv("TARVO_ROOT", root.c_str(), 1);
  for (const Case& c : cases) {
    fs::remove_all(root / "Velora");
    if (c.contents) writeFile(root / "Velora/Configuration/WebServerConfig.plist", c.contents);
    ks::AutoreleasePool pool;
    KSDictionary* config = velora::readWebServerConfig();
    std::string label = c.contents ? c.contents : "(no file)";
    if (!c.adaptorURL) {
      EXPECT_EQ(config, nil) << label;
      continue;
    }
    ASSERT_NE(config, nil) << label;
    EXPECT_EQ(text(ks::as<KSString>(config->objectForKey(S("VLAdaptorURL")))), c.adaptorURL) << label;
  }
  setenv("TARVO_ROOT", savedRoot.c_str(), 1);
  fs::remove_all(root);
  // The build tree holds no such file: nothing was registered from one.
  EXPECT_EQ(VLApplication::class_()->_webServerConfigDictionary(), nil);
  KSDictionary* registered = KSUserDefaults::class_()->standardUserDefaults()->volatileDomainForName(KSRegistrationDomain);
  EXPECT_EQ(registered->objectForKey(VLCGIAdaptorURLKey), nil);
}

// A model directory as the model writer lays it out, of one entity.
void writeModel(const fs::path& bundle, const std::string& model, const std::string& entity) {
  fs::path dir = bundle / "Resources" / (model + ".ovmodeld");
  std::string description = "{className = OVGenericRecord; name = " + entity + "; }";
  writeFile(dir / (entity + ".plist"), description);
  writeFile(dir / "index.ovmodeld", "{OVModelVersion = 2.1; entities = (" + description + "); }");
}

TEST(VLApplicationModelGroup, AModelInTwoBundlesIsLoadedOnceWithOneWarning) {
  vltest::EngineWorld world;
  ks::AutoreleasePool pool;
  fs::path first = fs::path(world.directory) / "First.framework";
  fs::path second = fs::path(world.directory) / "Second.framework";
  writeModel(first, "Stock", "Item");
  writeModel(second, "Stock", "Shelf");
  writeModel(second, "Staff", "Person");
  KSMutableArray* bundles = KSMutableArray::class_()->array();
  for (const fs::path& path : {first, second})
    bundles->addObject(VLDeployedBundle::class_()->alloc()->initWithPath(S(path.c_str()))->autorelease());
  vltest::LogCapture log;
  OVModelGroup* group = ks::as<OVModelGroup>(VLApplication::class_()->_modelGroupFromBundles(bundles));
  std::set<std::string> names;
  for (uint32_t i = 0; i < group->modelNames()->count(); i++)
    names.insert(text(ks::as<KSString>(group->modelNames()->objectAtIndex(i))));
  EXPECT_EQ(names, (std::set<std::string>{"Staff", "Stock"}));
  EXPECT_NE(group->entityNamed(S("Item")), nil);
  EXPECT_EQ(group->entityNamed(S("Shelf")), nil);
  int warnings = 0;
  std::string warning =
      "Warning! - Attempt to load model named Stock again from model: " + (second / "Resources/Stock.ovmodeld").string();
  for (const std::string& line : log.captured) warnings += line.find(warning) != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

// Sixteen threads released together ask a value that takes a while to make.
TEST(VLMadeOnceThreads, SixteenThreadsGetTheOneValueMadeOnce) {
  velora::MadeOnce<int*> once;
  std::atomic<int> made{0};
  int value = 7;
  std::atomic<int*> answers[16];
  vltest::onThreads(16, [&](int i) {
    answers[i] = once.get([&] {
      made++;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return &value;
    });
  });
  EXPECT_EQ(made.load(), 1);
  for (auto& answer : answers) EXPECT_EQ(answer.load(), &value);
}

// Worker threads ask for the wrapper's extension at once: each gets the one
// string, the extension of the application's path.
TEST(VLApplicationExtensionThreads, SixteenThreadsAskingGetOneExtension) {
  vltest::EngineWorld world;
  VLApplication* app = ks::as<VLApplication>(VLApp);
  std::atomic<KSString*> answers[16];
  vltest::onThreads(16, [&](int i) {
    ks::AutoreleasePool pool;
    answers[i] = app->_applicationExtension();
  });
  ks::AutoreleasePool pool;
  ASSERT_NE(answers[0].load(), nil);
  EXPECT_EQ(text(answers[0].load()), text(app->path()->pathExtension()));
  for (auto& answer : answers) EXPECT_EQ(answer.load(), answers[0].load());
}

TEST(VLDefaultModelGroupThreads, SixteenThreadsAskingGetOneGroup) {
  vltest::EngineWorld world;
  std::atomic<id> answers[16];
  vltest::onThreads(16, [&](int i) {
    ks::AutoreleasePool pool;
    answers[i] = VLApplication::class_()->defaultModelGroup();
  });
  ASSERT_NE(answers[0].load(), nil);
  for (auto& answer : answers) EXPECT_EQ(answer.load(), answers[0].load());
  // The persistence layer's default group is that group.
  ks::AutoreleasePool pool;
  EXPECT_EQ(OVModelGroup::class_()->defaultGroup(), answers[0].load());
}

}  // namespace

KS_CLASS_DEFINITION(VLURLTestApplication, VLEchoApplication);
KS_REGISTER_CLASS(VLURLTestApplication, {ks::method<debugWithFormat>("debugWithFormat:")}, {}, {});
