// The web framework's binding in use: Java loads libVeloraJava.so by name
// the first time the driver touches the package, on the bridge's machine
// (-Xcheck:jni, a warning fails the test); Velora and the interpreter come
// with it. The Java driver (velorajavatest.VeloraDriver) runs the cases
// Java can see for itself; the cases here look at the registrations, the
// flavours, the log and the runtime side of what it did. Cases that need
// the library's first load, or a flavour made before it, run in children.
#include <gtest/gtest.h>
#include <jni.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "java-bindings/velora/tests/velorajava_test_support.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/tests/JavaMachineFixture.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleObjects.h"
#include "trestle/TrestleRuntimeNatives.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using velorajavatest::classNamed;
using velorajavatest::S;
using velorajavatest::text;

constexpr const char* kPackage = "brisen/amberlin/velora/";

struct ExpectedClass {
  const char* name;
  const char* selector;  // the one constructor entry; null for none
  const char* signature;
};

const ExpectedClass expectedClasses[] = {
    {"VLAdaptor", "initWithName:arguments:", "(Ljava/lang/String;Lbrisen/amberlin/keelson/KSDictionary;)"},
    {"VLAssociation", nullptr, nullptr},
    {"VLRequest", "initWithMethod:uri:httpVersion:headers:content:userInfo:",
     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Lbrisen/amberlin/keelson/KSDictionary;"
     "Lbrisen/amberlin/keelson/KSData;Lbrisen/amberlin/keelson/KSDictionary;)"},
    {"VLRequestHandler", nullptr, nullptr},
    {"VLResponse", "init", "()"},
    {"VLContext", "init", "()"},
    {"VLSession", "init", "()"},
    {"VLSessionStore", nullptr, nullptr},
    {"VLStatisticsStore", nullptr, nullptr},
    {"VLApplication", "init", "()"},
    {"VLElement", nullptr, nullptr},
    {"VLDynamicElement", "initWithName:associations:template:",
     "(Ljava/lang/String;Lbrisen/amberlin/keelson/KSDictionary;Lbrisen/amberlin/velora/VLElement;)"},
    {"VLComponent", "init", "()"},
    {"VLResourceManager", nullptr, nullptr},
    {"VLDisplayGroup", "init", "()"},
    {"VLRedirect", "init", "()"},
    {"VLLongResponsePage", "init", "()"},
    {"VLDirectAction", "initWithRequest:", "(Lbrisen/amberlin/velora/VLRequest;)"},
    {"VLCookie", nullptr, nullptr},
    {"VLMailDelivery", nullptr, nullptr},
};

struct ExpectedName {
  const char* javaName;
  const char* javaSignature;  // overloaded rows only
  const char* selector;
};

const ExpectedName expectedNames[] = {
    {"composeComponentEmail", nullptr, "composeEmailFrom:to:cc:subject:component:send:"},
    {"composePlainTextEmail", nullptr, "composeEmailFrom:to:cc:subject:plainText:send:"},
    {"cookieWithName", "(Ljava/lang/String;Ljava/lang/String;)Lbrisen/amberlin/velora/VLCookie;", "cookieWithName:value:"},
    {"cookieWithName",
     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Lbrisen/amberlin/keelson/KSDate;Z)"
     "Lbrisen/amberlin/velora/VLCookie;",
     "cookieWithName:value:path:domain:expires:isSecure:"},
    {"displayGroupCreateObjectFailedForDataSource", nullptr, "displayGroup:createObjectFailedForDataSource:"},
    {"displayGroupDidDeleteObject", nullptr, "displayGroup:didDeleteObject:"},
    {"displayGroupDidFetchObjects", nullptr, "displayGroup:didFetchObjects:"},
    {"displayGroupDidInsertObject", nullptr, "displayGroup:didInsertObject:"},
    {"displayGroupDidSetValue", nullptr, "displayGroup:didSetValue:forObject:key:"},
    {"displayGroupDisplayArrayForObjects", nullptr, "displayGroup:displayArrayForObjects:"},
    {"displayGroupShouldChangeSelectionToIndexes", nullptr, "displayGroup:shouldChangeSelectionToIndexes:"},
    {"displayGroupShouldDeleteObject", nullptr, "displayGroup:shouldDeleteObject:"},
    {"displayGroupShouldInsertObject", nullptr, "displayGroup:shouldInsertObject:atIndex:"},
    {"displayGroupShouldRedisplayForChangesInEditingContext", nullptr,
     "displayGroup:shouldRedisplayForEditingContextChangeNotification:"},
    {"displayGroupShouldRefetchForInvalidatedAllObjects", nullptr,
     "displayGroup:shouldRefetchForInvalidatedAllObjectsNotification:"},
    {"handleException", "(Ljava/lang/Throwable;)Lbrisen/amberlin/velora/VLResponse;", "handleException:"},
    {"handleException", "(Ljava/lang/Throwable;Lbrisen/amberlin/velora/VLContext;)Lbrisen/amberlin/velora/VLResponse;",
     "handleException:inContext:"},
    {"insertNewObjectAtIndex", nullptr, "insertObjectAtIndex:"},
    {"invokeAction", nullptr, "invokeActionForRequest:inContext:"},
    {"pageWithName", "(Ljava/lang/String;)Lbrisen/amberlin/velora/VLComponent;", "pageWithName:"},
    {"pageWithName", "(Ljava/lang/String;Lbrisen/amberlin/velora/VLRequest;)Lbrisen/amberlin/velora/VLComponent;",
     "pageWithName:forRequest:"},
    {"pageWithName", "(Ljava/lang/String;Lbrisen/amberlin/velora/VLContext;)Lbrisen/amberlin/velora/VLComponent;",
     "pageWithName:inContext:"},
    {"pathForResourceNamedInFramework", nullptr, "pathForResourceNamed:inFramework:"},
    {"scriptedClassNameWithPathEncoding", nullptr, "scriptedClassNameWithPath:encoding:"},
    {"selectObjectsIdenticalToAndSelectFirstOnNoMatch", nullptr, "selectObjectsIdenticalTo:selectFirstOnNoMatch:"},
    {"setValue", "(Ljava/lang/Object;)V", "setValue:"},
    {"setValueForBinding", nullptr, "setValue:forBinding:"},
    {"setValue", "(Ljava/lang/Object;Lbrisen/amberlin/velora/VLComponent;)V", "setValue:inComponent:"},
    {"stringForKeyInTable", nullptr, "stringForKey:inTableNamed:withDefaultValue:"},
    {"urlForResourceNamedInFramework", nullptr, "urlForResourceNamed:inFramework:"},
    {"validateLogin", "(Ljava/lang/String;)Z", "validateLogin:"},
    {"validateLogin", "(Ljava/lang/String;Lbrisen/amberlin/velora/VLSession;)Z", "validateLogin:forSession:"},
};

class App : public velorajavatest::Core {
 protected:
  jclass javaClass(const std::string& simpleName) { return JAVAFindClass(env, (kPackage + simpleName).c_str()); }
  // The process's one application, a velorajavatest.TestApplication made by
  // runtime code as a program's start-up makes it: the class from
  // VLApplicationClass, then alloc and init. Listening, if ever, on
  // 127.0.0.1 at a port of the system's choice.
  id application() {
    static id made = nullptr;
    if (made) return made;
    load();
    void* velora = dlopen((velorajavatest::executables() + "libVelora.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(velora, nullptr) << "Velora came without the binding";
    if (!velora) return nullptr;
    auto applicationClass = reinterpret_cast<Class (*)(KSString*)>(dlsym(velora, "VLApplicationClass"));
    EXPECT_NE(applicationClass, nullptr);
    if (!applicationClass) return nullptr;
    id base = classNamed("VLApplication");
    ks::send<void>(base, ks::sel<"setPort:">(), ks::send<id>(classNamed("KSNumber"), ks::sel<"numberWithInt:">(), 0));
    ks::send<void>(base, ks::sel<"setWorkerThreadCount:">(),
                   ks::send<id>(classNamed("KSNumber"), ks::sel<"numberWithInt:">(), 0));
    Class cls = applicationClass(S("velorajavatest.TestApplication"));
    EXPECT_NE(cls, obrt_lookUpClass("VLApplication")) << "the Java class gave no class of its own";
    made = ks::send<id>(ks::send<id>(ks::classAsObject(cls), ks::sel<"alloc">()), ks::sel<"init">());
    return made;
  }
  // A static int field of a test class.
  int counter(const char* cls, const char* field) {
    jclass java = JAVAFindClass(env, cls);
    EXPECT_NE(java, nullptr) << cls;
    if (!java) return -1;
    return env->GetStaticIntField(java, env->GetStaticFieldID(java, field, "I"));
  }
};

// The first load, in a child: every registered class that the runtime has
// maps both ways with its one constructor entry; each missing one (the
// extension library's two pages) is the bridge's complaint, once; the 32
// names map both ways.
TEST_F(App, TheClassesAndNamesAreRegisteredAndMissingClassesLoggedOnce) {
  if (!javavmtest::inChild()) {
    std::string output;
    EXPECT_TRUE(javavmtest::runChild("App.TheClassesAndNamesAreRegisteredAndMissingClassesLoggedOnce", {}, &output))
        << output;
    return;
  }
  std::vector<std::string> log;
  {
    LogCapture capture;
    load();
    log = capture.captured;
  }
  auto count = [&](const std::string& part) {
    size_t n = 0;
    for (const std::string& line : log) n += line.find(part) != std::string::npos;
    return n;
  };
  size_t present = 0;
  for (const ExpectedClass& row : expectedClasses) {
    SCOPED_TRACE(row.name);
    std::string complaint = std::string("can't find Obrt class `") + row.name + "' for mapping to java class `" +
                            kPackage + row.name + "'";
    Class cls = obrt_lookUpClass(row.name);
    jclass java = javaClass(row.name);
    ASSERT_NE(java, nullptr) << "no Java class";
    if (!cls) {
      EXPECT_EQ(count(complaint), 1u);
      continue;
    }
    ++present;
    EXPECT_EQ(count(complaint), 0u);
    EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(cls), java));
    EXPECT_EQ(KSJavaClassToObrtClass(java, NO), cls);
    if (row.selector) {
      SEL selector = sel_registerName(row.selector);
      const char* signature = KSGetJavaConstructorSignature(cls, selector);
      ASSERT_NE(signature, nullptr);
      EXPECT_STREQ(signature, row.signature);
      EXPECT_EQ(KSSelectorForJavaConstructor(cls, (std::string(row.signature) + "V").c_str()), selector);
    }
  }
  EXPECT_EQ(std::size(expectedClasses), 20u);
  EXPECT_GE(present, 17u) << "the web framework's own classes are all there";
  EXPECT_EQ(std::size(expectedNames), 32u);
  for (const ExpectedName& row : expectedNames) {
    SCOPED_TRACE(row.selector);
    SEL selector = sel_registerName(row.selector);
    EXPECT_EQ(KSLookupJavaMethodName(row.javaName, row.javaSignature), selector);
    const char* name = nullptr;
    const char* signature = nullptr;
    ASSERT_TRUE(KSGetJavaMethodForSelector(selector, &name, &signature));
    EXPECT_STREQ(name, row.javaName);
    if (row.javaSignature) {
      ASSERT_NE(signature, nullptr);
      EXPECT_STREQ(signature, row.javaSignature);
    }
  }
  EXPECT_EQ(count("duplicate selector mapping"), 0u);
  EXPECT_EQ(count("this will throw an exception soon"), 0u);
}

// A Java method pageWithName taking a name and a request is the
// runtime's pageWithName:forRequest:, whichever class declares it.
TEST_F(App, AJavaMethodWithAnOverloadsDescriptorIsItsSelector) {
  load();
  EXPECT_EQ(KSJavaMethodNameToSelector("pageWithName",
                                       "(Ljava/lang/String;Lbrisen/amberlin/velora/VLRequest;)"
                                       "Lbrisen/amberlin/velora/VLComponent;",
                                       nullptr),
            sel_registerName("pageWithName:forRequest:"));
}

// A Java subclass of VLDirectAction gets a runtime class whose request
// constructor is initWithRequest:, the init the framework makes actions with.
TEST_F(App, AJavaDirectActionsRequestConstructorIsInitWithRequest) {
  load();
  Class made = KSClassFromString(S("velorajavatest.TestDirectAction"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(class_getSuperclass(made), obrt_lookUpClass("VLDirectAction"));
  EXPECT_EQ(KSSelectorForJavaConstructor(made, "(Lbrisen/amberlin/velora/VLRequest;)V"),
            sel_registerName("initWithRequest:"));
  EXPECT_TRUE(class_respondsToMethod(made, sel_registerName("initWithRequest:")));
}

// The Java application's class declares pageWithName taking a request:
// runtime code's pageWithName:forRequest: reaches it.
TEST_F(App, AnOverloadWithARequestAnswersPageWithNameForRequest) {
  id app = application();
  ASSERT_NE(app, nullptr);
  SEL forRequest = sel_registerName("pageWithName:forRequest:");
  obrt_method* own = class_getInstanceMethod(ks::rootFace(app)->getClass(), forRequest);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own->method_imp, class_getInstanceMethod(obrt_lookUpClass("VLApplication"), forRequest)->method_imp)
      << "the Java method made no method of the application's class";
  int before = counter("velorajavatest/TestApplication", "pageForRequestCalls");
  EXPECT_EQ(ks::send<id>(app, forRequest, S("Anything"), static_cast<id>(nullptr)), nullptr);
  EXPECT_EQ(counter("velorajavatest/TestApplication", "pageForRequestCalls"), before + 1);
}

// The Java application: made by runtime code through its Java
// constructor, which runs initNative; Java's view of it in the driver.
TEST_F(App, AJavaApplicationIsMadeAndConfiguredFromJava) {
  id app = application();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(counter("velorajavatest/TestApplication", "constructed"), 1);
  jobject java = KSJavaLookupId(app);
  ASSERT_NE(java, nullptr) << "the application has no Java object";
  EXPECT_TRUE(env->IsInstanceOf(java, JAVAFindClass(env, "velorajavatest/TestApplication")));
  EXPECT_EQ(ks::send<id>(classNamed("VLApplication"), ks::sel<"application">()), app);
  expectPasses(call("runApplication"));
}

// Runtime code's pageWithName: reaches the Java override once; its
// pageWithNameNative reaches VLApplication's own, not the override again.
TEST_F(App, RuntimePageWithNameReachesTheJavaOverrideWhoseNativeReachesTheFramework) {
  id app = application();
  ASSERT_NE(app, nullptr);
  int before = counter("velorajavatest/TestApplication", "pageOverrideCalls");
  LogCapture log;
  std::string why = trestletest::raised([&] { ks::send<id>(app, ks::sel<"pageWithName:">(), S("VJNoSuchPage")); });
  EXPECT_EQ(why, "");
  EXPECT_EQ(counter("velorajavatest/TestApplication", "pageOverrideCalls"), before + 1);
  std::string outcome = text(env, call("pageOverride"));
  std::printf("%s\n", outcome.c_str());
  // The framework's pageWithName:, without a context here, refuses.
  EXPECT_NE(outcome.find("Unable to create page 'VJNoSuchPage'.  No context was passed."), std::string::npos)
      << "the framework's pageWithName: did not run: " << outcome;
}

// Logging from Java and from runtime code: the text is never a format;
// debugString writes only while debugging is enabled; without a monitor
// logToMonitorString writes the local line alone.
TEST_F(App, LoggingWritesTextsLiterallyAndDebugLinesOnlyWhileDebugging) {
  id app = application();
  ASSERT_NE(app, nullptr);
  LogCapture log;
  call("logFromJava");
  EXPECT_EQ(log.count("%@ %d from Java"), 1u);
  EXPECT_EQ(log.count("Java debug line while off"), 0u);
  EXPECT_EQ(log.count("Java debug line while on %d"), 1u);
  EXPECT_EQ(log.count("Java monitor line %@"), 1u);
  id base = classNamed("VLApplication");
  BOOL debugging = ks::send<BOOL>(base, ks::sel<"isDebuggingEnabled">());
  for (const char* name : {"VLComponent", "VLSession", "VLDirectAction", "VLApplication"}) {
    SCOPED_TRACE(name);
    std::string line = std::string(name) + " logs %@ and %d";
    ks::send<void>(classNamed(name), ks::sel<"logString:">(), S(line));
    EXPECT_EQ(log.count(line), 1u);
    std::string quiet = std::string(name) + " debug %s while off";
    ks::send<void>(base, ks::sel<"setDebuggingEnabled:">(), BOOL(NO));
    ks::send<void>(classNamed(name), ks::sel<"debugString:">(), S(quiet));
    EXPECT_EQ(log.count(quiet), 0u);
    std::string loud = std::string(name) + " debug %s while on";
    ks::send<void>(base, ks::sel<"setDebuggingEnabled:">(), BOOL(YES));
    ks::send<void>(classNamed(name), ks::sel<"debugString:">(), S(loud));
    EXPECT_EQ(log.count(loud), 1u);
  }
  ks::send<void>(base, ks::sel<"setDebuggingEnabled:">(), debugging);
  ks::send<void>(base, ks::sel<"logToMonitorString:">(), S("runtime monitor %d line"));
  EXPECT_EQ(log.count("runtime monitor %d line"), 1u);
  for (const std::string& line : log.captured) EXPECT_EQ(line.find("(null)"), std::string::npos) << line;
}

// The scripted class's name from Java is the name of the class
// scriptedClassWithPath: answers for the same Tindle script.
TEST_F(App, TheScriptedClassNameIsTheNameOfTheScriptsClass) {
  id app = application();
  ASSERT_NE(app, nullptr);
  char pattern[] = "/tmp/velorajavaXXXXXX";
  std::string directory = mkdtemp(pattern);
  std::string script = directory + "/Greeter.vls";
  FILE* file = fopen(script.c_str(), "w");
  fputs("@interface VJScriptedGreeter : KSObject\n@end\n\n@implementation VJScriptedGreeter\n"
        "- greeting\n{\n    return \"hello\";\n}\n@end\n",
        file);
  fclose(file);
  std::string name = text(env, static_cast<jstring>(call("scriptedName", "(Ljava/lang/String;)Ljava/lang/String;",
                                                        env->NewStringUTF(script.c_str()))));
  Class cls = ks::send<Class>(app, ks::sel<"scriptedClassWithPath:">(), S(script));
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(name, class_getName(cls));
  EXPECT_EQ(name, "VJScriptedGreeter");
  // A script that declares no class: the loader's exception reaches Java
  // unchanged, as a KSException.
  std::string empty = directory + "/Nothing.vls";
  fclose(fopen(empty.c_str(), "w"));
  EXPECT_EQ(trestletest::raised([&] { ks::send<Class>(app, ks::sel<"scriptedClassWithPath:">(), S(empty)); }),
            "KSGenericException: Missing interface declaration.");
  EXPECT_EQ(text(env, static_cast<jstring>(call("scriptedName", "(Ljava/lang/String;)Ljava/lang/String;",
                                                env->NewStringUTF(empty.c_str())))),
            "threw KSGenericException: Missing interface declaration.");
  std::remove(empty.c_str());
  std::remove(script.c_str());
  rmdir(directory.c_str());
}

// The classes of the tables declare their natives: VLApplication 142 (50
// class methods; the six "Native" ones and the constructor's not public),
// VLAdaptor 7 (its constructor's private), VLRequestHandler 3, and the
// component layer's and the request's classes theirs (each "Native" one
// and each constructor's not public).
TEST_F(App, TheClassesDeclareTheirTablesNatives) {
  load();
  EXPECT_EQ(text(env, call("nativeCounts")),
            "VLApplication 142 50 6\nVLAdaptor 7 0 1\nVLRequestHandler 3 0 0\n"
            "VLRequest 34 0 1\nVLResponse 30 4 1\nVLCookie 15 2 3\nVLContext 27 1 1\n"
            "VLAssociation 8 2 2\nVLElement 3 0 0\nVLDynamicElement 1 0 1\nVLComponent 47 3 2\n");
}

// ---- The interpreter's Java flavour.

// The interpreter, loaded before Java loads the binding, as a process that
// ran scripts first has it.
void* loadInterpreter() {
  void* lexorin = dlopen((velorajavatest::executables() + "libLexorin.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  EXPECT_NE(lexorin, nullptr) << dlerror();
  return lexorin;
}

KSString* javaFlavourName(id, SEL) { return ks::stringFromText("Java"); }
KSArray* javaExtensions(id, SEL) {
  return ks::send<KSArray*>(classNamed("KSArray"), ks::sel<"arrayWithObject:">(), S("java"));
}

// A flavour named LXSJava that claims "java", made at run time as a Tindle
// (so that it parses a script), registered with the flavours.
id makeJavaFlavour(void* lexorin) {
  auto clone = reinterpret_cast<Class (*)(KSString*, KSString*, KSString*)>(dlsym(lexorin, "LXSCloneClass"));
  EXPECT_NE(clone, nullptr);
  if (!clone) return nullptr;
  Class cls = clone(S("Tindle"), S("LXSJava"), S("Tindle"));
  EXPECT_NE(cls, nullptr);
  if (!cls) return nullptr;
  class_addMethods(cls, ks::makeMethodList({ks::method<javaFlavourName>("name"),
                                            ks::method<javaExtensions>("fileExtensions")}));
  id flavour = ks::send<id>(ks::send<id>(ks::classAsObject(cls), ks::sel<"alloc">()), ks::sel<"init">());
  ks::send<void>(classNamed("LXSScriptFlavor"), ks::sel<"addScriptFlavor:">(), flavour);
  return flavour;
}

id flavourForPath(const char* path) {
  return ks::send<id>(classNamed("LXSScriptFlavor"), ks::sel<"scriptFlavorForPath:">(), S(path));
}

// A component directory holding one script, of the extension given, that
// declares the class named: how many scripted classes the interpreter
// makes of the directory.
uint32_t scriptedClassesInDirectoryWith(const std::string& extension, const std::string& className) {
  char pattern[] = "/tmp/velorajavaflavourXXXXXX";
  std::string directory = mkdtemp(pattern);
  std::string script = directory + "/" + className + "." + extension;
  FILE* file = fopen(script.c_str(), "w");
  std::string body = "@interface " + className + " : KSObject\n@end\n\n@implementation " + className +
                     "\n- greeting\n{\n    return \"hello\";\n}\n@end\n";
  fputs(body.c_str(), file);
  fclose(file);
  id bundle = ks::send<id>(classNamed("KSBundle"), ks::sel<"bundleWithPath:">(), S(directory));
  KSArray* classes = ks::send<KSArray*>(classNamed("LXSScriptedObject"), ks::sel<"scriptedClassesForBundle:inDirectory:">(),
                                        bundle, static_cast<id>(nullptr));
  std::remove(script.c_str());
  rmdir(directory.c_str());
  EXPECT_NE(classes, nullptr);
  return classes ? classes->count() : 0;
}

// Without a class LXSJava the entry changes no flavour: Tindle keeps its
// extension and its implementation.
TEST_F(App, WithoutAJavaFlavourTheEntryChangesNothing) {
  if (!javavmtest::inChild()) {
    std::string output;
    EXPECT_TRUE(javavmtest::runChild("App.WithoutAJavaFlavourTheEntryChangesNothing", {}, &output)) << output;
    return;
  }
  ASSERT_NE(loadInterpreter(), nullptr);
  id tindle = flavourForPath("x.vls");
  ASSERT_NE(tindle, nullptr);
  obrt_method* extensions = class_getInstanceMethod(obrt_lookUpClass("Tindle"), sel_registerName("fileExtensions"));
  ASSERT_NE(extensions, nullptr);
  IMP before = extensions->method_imp;
  load();
  EXPECT_EQ(obrt_lookUpClass("LXSJava"), nullptr);
  EXPECT_EQ(extensions->method_imp, before);
  EXPECT_EQ(flavourForPath("x.vls"), tindle);
  EXPECT_EQ(flavourForPath("x.java"), nullptr);
}

// With a flavour LXSJava that claims "java", the entry leaves it claiming
// nothing: no flavour for "x.java", no scripted class of a directory
// holding only a ".java" script; Tindle unchanged; a second
// KillJavaScriptType changes nothing further.
TEST_F(App, AJavaFlavourClaimsNoExtensionOnceTheEntryRan) {
  if (!javavmtest::inChild()) {
    std::string output;
    EXPECT_TRUE(javavmtest::runChild("App.AJavaFlavourClaimsNoExtensionOnceTheEntryRan", {}, &output)) << output;
    return;
  }
  void* lexorin = loadInterpreter();
  ASSERT_NE(lexorin, nullptr);
  id flavour = makeJavaFlavour(lexorin);
  ASSERT_NE(flavour, nullptr);
  // The fixture works: before the entry the flavour claims "java".
  ASSERT_EQ(flavourForPath("x.java"), flavour);
  ASSERT_EQ(ks::send<KSArray*>(flavour, ks::sel<"fileExtensions">())->count(), 1u);
  EXPECT_EQ(scriptedClassesInDirectoryWith("java", "VJBeforeTheEntry"), 1u);
  id tindle = flavourForPath("x.vls");
  ASSERT_NE(tindle, nullptr);
  load();
  KSArray* extensions = ks::send<KSArray*>(flavour, ks::sel<"fileExtensions">());
  ASSERT_NE(extensions, nullptr);
  EXPECT_EQ(extensions->count(), 0u);
  EXPECT_EQ(flavourForPath("x.java"), nullptr);
  EXPECT_EQ(scriptedClassesInDirectoryWith("java", "VJAfterTheEntry"), 0u);
  EXPECT_EQ(obrt_lookUpClass("VJAfterTheEntry"), nullptr);
  EXPECT_EQ(flavourForPath("x.vls"), tindle);
  EXPECT_EQ(scriptedClassesInDirectoryWith("vls", "VJTindleAfterTheEntry"), 1u);
  // Again: the record already holds the replacement.
  obrt_method* method = class_getInstanceMethod(obrt_lookUpClass("LXSJava"), sel_registerName("fileExtensions"));
  ASSERT_NE(method, nullptr);
  IMP installed = method->method_imp;
  auto kill = reinterpret_cast<void (*)()>(_KSAddressOfFunctionInLibrary(velorajavatest::libraryPath().c_str(),
                                                                         "KillJavaScriptType"));
  ASSERT_NE(kill, nullptr);
  kill();
  EXPECT_EQ(method->method_imp, installed);
  EXPECT_EQ(ks::send<KSArray*>(flavour, ks::sel<"fileExtensions">())->count(), 0u);
  EXPECT_EQ(flavourForPath("x.java"), nullptr);
}

// ---- A row that raises.

// The level the next push opens: one more than before when a level leaked.
uint32_t nextLevel() {
  uint32_t level = KSPushAutoreleasePool(0);
  KSPopAutoreleasePool(level);
  return level;
}

// Called as the loader calls it, in a child whose class path puts a
// stand-in VLRequestHandler lacking one native before the package's jar:
// binding the natives raises, the exception reaches the caller, and the
// entry's pool is gone from the thread; the rows before the raise stay
// registered.
TEST(AppRaising, ARaisingRowReachesTheCallerAndLeavesNoPoolPushed) {
  if (!javavmtest::inChild()) {
    std::string output;
    EXPECT_TRUE(javavmtest::runChild("AppRaising.ARaisingRowReachesTheCallerAndLeavesNoPoolPushed", {}, &output))
        << output;
    return;
  }
  trestletest::prepareStart();
  {
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(SHADOWING_JAR ":" TRESTLE_TEST_JAR), ks::stringFromText("KSJavaClassPath")));
  }
  ASSERT_NE(trestletest::machine(), nullptr);
  ASSERT_NE(dlopen(velorajavatest::libraryPath().c_str(), RTLD_NOW), nullptr) << dlerror();
  auto entry = reinterpret_cast<void (*)()>(
      _KSAddressOfFunctionInLibrary(velorajavatest::libraryPath().c_str(), "VeloraJavaInitialization"));
  ASSERT_NE(entry, nullptr);
  JNIEnv* env = javavm::EE();
  ks::AutoreleasePool pool;
  uint32_t before = nextLevel();
  std::string text = trestletest::raised(entry);
  if (env->ExceptionCheck()) env->ExceptionClear();
  EXPECT_NE(text.find("NoSuchMethodError"), std::string::npos) << text;
  EXPECT_EQ(nextLevel(), before) << "the entry left its pool pushed";
  EXPECT_EQ(KSLookupJavaMethodName("invokeAction", nullptr), sel_registerName("invokeActionForRequest:inContext:"));
}

}  // namespace
