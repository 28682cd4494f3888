// The registration entry of the web framework's Java binding: the 20 Java
// classes of brisen.amberlin.velora with the runtime class each stands for
// and its constructor table, the 32 Java names of selectors whose Java
// methods are not named after their first keyword (or that several
// overloads share), then KillJavaScriptType. The registry keeps the
// constructor tables by reference, so they are static; selectors exist
// only once registered with the runtime, so each table's entry is filled
// just before its registration. A refused row is the registry's complaint
// and the entry goes on.
#include <jni.h>

#include <cstdint>

#include "java-bindings/velora/VeloraJava.h"
#include "keelson/collections/KSArray.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/TrestleBindingEntry.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleMappingRecords.h"

void _VeloraJavaRegisterNatives(JNIEnv* ee);

namespace {

struct ClassRow {
  const char* javaName;
  const char* obrtName;
  const char* selector;            // the init selector of the one entry; null for none
  const char* signature;           // its Java argument signature
  BRIDGEConstructorEntry* table;   // the one-entry table the registry keeps
};

BRIDGEConstructorEntry adaptorTable[1];
BRIDGEConstructorEntry requestTable[1];
BRIDGEConstructorEntry responseTable[1];
BRIDGEConstructorEntry contextTable[1];
BRIDGEConstructorEntry sessionTable[1];
BRIDGEConstructorEntry applicationTable[1];
BRIDGEConstructorEntry dynamicElementTable[1];
BRIDGEConstructorEntry componentTable[1];
BRIDGEConstructorEntry displayGroupTable[1];
BRIDGEConstructorEntry redirectTable[1];
BRIDGEConstructorEntry longResponsePageTable[1];
BRIDGEConstructorEntry directActionTable[1];

const ClassRow classRows[] = {
    {"brisen/amberlin/velora/VLAdaptor", "VLAdaptor", "initWithName:arguments:",
     "(Ljava/lang/String;Lbrisen/amberlin/keelson/KSDictionary;)", adaptorTable},
    {"brisen/amberlin/velora/VLAssociation", "VLAssociation", nullptr, nullptr, nullptr},
    {"brisen/amberlin/velora/VLRequest", "VLRequest", "initWithMethod:uri:httpVersion:headers:content:userInfo:",
     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Lbrisen/amberlin/keelson/KSDictionary;"
     "Lbrisen/amberlin/keelson/KSData;Lbrisen/amberlin/keelson/KSDictionary;)",
     requestTable},
    {"brisen/amberlin/velora/VLRequestHandler", "VLRequestHandler", nullptr, nullptr, nullptr},
    {"brisen/amberlin/velora/VLResponse", "VLResponse", "init", "()", responseTable},
    {"brisen/amberlin/velora/VLContext", "VLContext", "init", "()", contextTable},
    {"brisen/amberlin/velora/VLSession", "VLSession", "init", "()", sessionTable},
    {"brisen/amberlin/velora/VLSessionStore", "VLSessionStore", nullptr, nullptr, nullptr},
    {"brisen/amberlin/velora/VLStatisticsStore", "VLStatisticsStore", nullptr, nullptr, nullptr},
    {"brisen/amberlin/velora/VLApplication", "VLApplication", "init", "()", applicationTable},
    {"brisen/amberlin/velora/VLElement", "VLElement", nullptr, nullptr, nullptr},
    {"brisen/amberlin/velora/VLDynamicElement", "VLDynamicElement", "initWithName:associations:template:",
     "(Ljava/lang/String;Lbrisen/amberlin/keelson/KSDictionary;Lbrisen/amberlin/velora/VLElement;)",
     dynamicElementTable},
    {"brisen/amberlin/velora/VLComponent", "VLComponent", "init", "()", componentTable},
    {"brisen/amberlin/velora/VLResourceManager", "VLResourceManager", nullptr, nullptr, nullptr},
    {"brisen/amberlin/velora/VLDisplayGroup", "VLDisplayGroup", "init", "()", displayGroupTable},
    {"brisen/amberlin/velora/VLRedirect", "VLRedirect", "init", "()", redirectTable},
    {"brisen/amberlin/velora/VLLongResponsePage", "VLLongResponsePage", "init", "()", longResponsePageTable},
    {"brisen/amberlin/velora/VLDirectAction", "VLDirectAction", "initWithRequest:",
     "(Lbrisen/amberlin/velora/VLRequest;)", directActionTable},
    {"brisen/amberlin/velora/VLCookie", "VLCookie", nullptr, nullptr, nullptr},
    {"brisen/amberlin/velora/VLMailDelivery", "VLMailDelivery", nullptr, nullptr, nullptr},
};

struct SelectorRow {
  const char* javaName;
  const char* javaSignature;  // only for a name several overloads share
  const char* selector;
};

// Alphabetical by selector. The display group's rows are its delegate's
// messages, so that a Java delegate answers them under these names.
const SelectorRow selectorRows[] = {
    {"composeComponentEmail", nullptr, "composeEmailFrom:to:cc:subject:component:send:"},
    {"composePlainTextEmail", nullptr, "composeEmailFrom:to:cc:subject:plainText:send:"},
    {"cookieWithName", "(Ljava/lang/String;Ljava/lang/String;)Lbrisen/amberlin/velora/VLCookie;",
     "cookieWithName:value:"},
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

void registerClasses() {
  for (const ClassRow& row : classRows) {
    int32_t count = row.table ? 1 : 0;
    if (row.table) row.table[0] = {sel_registerName(row.selector), row.signature};
    KSSetJavaClassAndConstructorsForObrtClass(row.javaName, row.obrtName, count, row.table);
  }
}

void registerEverything(bool first) {
  registerClasses();
  trestle::registerSelectorRows(selectorRows);
  KillJavaScriptType();
  // Bound once: a second binding would only bind the same functions again.
  if (first) _VeloraJavaRegisterNatives(javavm::EE());
}

}  // namespace

extern "C" KSArray* _LXSJavaFileExtensionsImp(id, SEL) { return KSArray::class_()->array(); }

// The method record is edited in place, so every sender sees the change,
// whichever library asks: the pointer is stored in one atomic write (a
// thread dispatching at that moment reads the old or the new pointer,
// never a torn one), then the class's caches are flushed, as the runtime
// asks of a record changed under it.
extern "C" void KillJavaScriptType(void) {
  Class flavor = obrt_lookUpClass("LXSJava");
  if (!flavor) return;
  obrt_method* method = class_getInstanceMethod(flavor, sel_registerName("fileExtensions"));
  if (!method) return;
  IMP replacement = reinterpret_cast<IMP>(&_LXSJavaFileExtensionsImp);
  if (__atomic_load_n(&method->method_imp, __ATOMIC_ACQUIRE) == replacement) return;
  __atomic_store_n(&method->method_imp, replacement, __ATOMIC_RELEASE);
  _obrt_flushCaches(flavor);
}

// In a pool of its own, which an exception a row raises does not leave
// pushed (trestle::BindingEntry).
extern "C" JNIEXPORT void VeloraJavaInitialization(void) {
  static trestle::BindingEntry entry;
  entry.run(registerEverything);
}
