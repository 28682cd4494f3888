// The application's settings: the user-default names read from the
// framework's keys file, the framework's values registered as the
// registration domain, and one cached class-side getter and setter per
// setting. A cached value goes from unset to set at its first getter or
// setter call; a setter before the first getter keeps the user default
// from being read. Nothing is written back to the user defaults.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"

extern "C" {
// Placeholders (the framework's own names) until the keys file is read.
KSString* VLLoadFrameworksKey = ks::str<"VLLoadFrameworks">();
KSString* VLFrameworksBaseURLKey = ks::str<"VLFrameworksBaseURL">();
KSString* VLDebuggingEnabledKey = ks::str<"VLDebuggingEnabled">();
KSString* VLRecordingPathKey = ks::str<"VLRecordingPath">();
KSString* VLDirectConnectEnabledKey = ks::str<"VLDirectConnectEnabled">();
KSString* VLBrowserKey = ks::str<"VLAutoOpenInBrowser">();
KSString* VLCGIAdaptorURLKey = ks::str<"VLCGIAdaptorURL">();
KSString* VLCachingEnabledKey = ks::str<"VLCachingEnabled">();
KSString* VLApplicationBaseURLKey = ks::str<"VLApplicationBaseURL">();
KSString* KSProjectSearchPathKey = ks::str<"VLProjectSearchPath">();
KSString* VLMonitorEnabledKey = ks::str<"VLMonitorEnabled">();
KSString* VLMonitorHostKey = ks::str<"VLMonitorHost">();
KSString* VLSMTPHostKey = ks::str<"VLSMTPHost">();
KSString* VLInstanceNumberKey = ks::str<"VLInstanceNumber">();
KSString* VLAdaptorKey = ks::str<"VLAdaptor">();
KSString* VLAdditionalAdaptorsKey = ks::str<"VLAdditionalAdaptors">();
KSString* VLComponentRequestHandlerKey = ks::str<"VLComponentRequestHandlerKey">();
KSString* VLDirectActionRequestHandlerKey = ks::str<"VLDirectActionRequestHandlerKey">();
KSString* VLResourceRequestHandlerKey = ks::str<"VLResourceRequestHandlerKey">();
KSString* VLIncludeCommentsInResponseKey = ks::str<"VLIncludeCommentsInResponse">();
KSString* VLSessionTimeOutKey = ks::str<"VLSessionTimeOut">();
}

namespace {

using ks::sel;
using ks::str;

KSUserDefaults* standardDefaults() { return KSUserDefaults::class_()->standardUserDefaults(); }

// ---- The keys file and the registration domain.

struct KeyEntry {
  KSString** variable;
  const char* lookupName;
};

const KeyEntry keyEntries[] = {
    {&VLLoadFrameworksKey, "VLLOADFRAMEWORKS"},
    {&VLFrameworksBaseURLKey, "VLFRAMEWORKSBASEURL"},
    {&VLDebuggingEnabledKey, "VLDEBUGGINGENABLED"},
    {&VLRecordingPathKey, "VLRECORDINGPATH"},
    {&VLDirectConnectEnabledKey, "VLDIRECTCONNECT"},
    {&VLBrowserKey, "VLBROWSER"},
    {&VLCGIAdaptorURLKey, "VLCGIADAPTORURL"},
    {&VLCachingEnabledKey, "VLCACHINGENABLED"},
    {&VLApplicationBaseURLKey, "VLAPPLICATIONBASEURL"},
    {&KSProjectSearchPathKey, "KSPROJECTSEARCHPATH"},
    {&VLMonitorEnabledKey, "VLMONITORENABLED"},
    {&VLMonitorHostKey, "VLMONITORENABLEDHOST"},
    {&VLSMTPHostKey, "VLSMTPHOST"},
    {&VLPortKey, "VLPORT"},
    {&VLInstanceNumberKey, "VLINSTANCENUMBER"},
    {&VLListenQueueSizeKey, "VLLISTENQUEUESIZE"},
    {&VLWorkerThreadCountKey, "VLWORKERTHREADCOUNT"},
    {&VLAdaptorKey, "VLADAPTOR"},
    {&VLAdditionalAdaptorsKey, "VLADDITIONALADAPTORS"},
    {&VLComponentRequestHandlerKey, "VLCOMPONENTREQUESTHANDLERKEY"},
    {&VLDirectActionRequestHandlerKey, "VLDIRECTACTIONREQUESTHANDLERKEY"},
    {&VLResourceRequestHandlerKey, "VLRESOURCEREQUESTHANDLERKEY"},
    {&VLIncludeCommentsInResponseKey, "VLINCLUDECOMMENTSINRESPONSE"},
    {&VLSessionTimeOutKey, "VLSESSIONTIMEOUT"},
};

// The framework's property list resource name.plist as a dictionary; raises when missing or unreadable.
KSDictionary* frameworkPropertyList(const char* name) {
  KSBundle* bundle = KSBundle::class_()->bundleForClass(VLApplication::class_());
  KSString* path = bundle->pathForResource_ofType(KSString::class_()->stringWithCString(name), str<"plist">());
  if (!path) ks::raise(KSGenericException, "Unable to locate \"%s.plist\"", name);
  KSDictionary* dictionary = KSDictionary::class_()->dictionaryWithContentsOfFile(path);
  if (!dictionary) ks::raise(KSGenericException, "Unable to load \"%@\" as an KSDictionary.", path);
  return dictionary;
}

void initUserDefaultsKeys(Class, SEL) {
  KSDictionary* keys = frameworkPropertyList("VLUserDefaultsKeys");
  for (const KeyEntry& entry : keyEntries) {
    KSString* name = ks::as<KSString>(keys->objectForKey(KSString::class_()->stringWithCString(entry.lookupName)));
    *entry.variable = ks::as<KSString>(name ? name->copy() : nil);
  }
}

void initRegistrationDomainDefaults(Class self, SEL) {
  KSMutableDictionary* values = KSAutorelease(frameworkPropertyList("VLUserDefaults")->mutableCopy());
  if (ks::rootFace(ks::classAsObject(self))->respondsToSelector(sel<"_webServerConfigDictionary">())) {
    KSDictionary* config = ks::send<KSDictionary*>(self, sel<"_webServerConfigDictionary">());
    id url = config->objectForKey(str<"VLAdaptorURL">());
    if (url && VLCGIAdaptorURLKey) values->setObject_forKey(url, VLCGIAdaptorURLKey);
  }
  standardDefaults()->registerDefaults(values);
}

// ---- Cached values.

void storeCopy(id* slot, id value) {
  id old = *slot;
  *slot = value ? ks::rootFace(value)->copy() : nil;
  KSRelease(old);
}

void storeRetained(id* slot, id value) {
  id old = *slot;
  *slot = KSRetain(value);
  KSRelease(old);
}

enum class Kind { Array, String, BaseURL };

id readObject(KSString* key, Kind kind) {
  KSUserDefaults* defaults = standardDefaults();
  if (kind == Kind::Array) return defaults->arrayForKey(key);
  KSString* text = defaults->stringForKey(key);
  if (kind == Kind::BaseURL && text && text->isEqualToString(str<"Undefined">())) return str<"/Undefined">();
  return text;
}

// Object settings that are read again while the default is absent.
template <id* Slot, KSString** Key, Kind K>
id getObject(Class, SEL) {
  if (!*Slot) {
    id value = readObject(*Key, K);
    if (value) storeCopy(Slot, value);
  }
  return *Slot;
}

template <id* Slot>
void setObjectCopy(Class, SEL, id value) {
  storeCopy(Slot, value);
}

template <id* Slot>
void setObjectRetained(Class, SEL, id value) {
  storeRetained(Slot, value);
}

// Numbers read with integerForKey: (0 when absent).
template <id* Slot, KSString** Key>
id getNumber(Class, SEL) {
  if (!*Slot) storeCopy(Slot, KSNumber::class_()->numberWithInt(standardDefaults()->integerForKey(*Key)));
  return *Slot;
}

// Flags: 2 until read. Worker threads read them while they serve, so each
// is atomic; a first read keeps what a setter stored meanwhile.
using FlagSlot = std::atomic<signed char>;

BOOL settleFlag(FlagSlot* slot, BOOL read) {
  signed char unread = 2;
  return slot->compare_exchange_strong(unread, read, std::memory_order_relaxed) ? read : unread;
}

template <FlagSlot* Slot, KSString** Key>
BOOL getFlag(Class, SEL) {
  signed char value = Slot->load(std::memory_order_relaxed);
  if (value != 2) return value;
  return settleFlag(Slot, standardDefaults()->boolForKey(*Key) ? YES : NO);
}

template <FlagSlot* Slot>
void setFlag(Class, SEL, BOOL value) {
  Slot->store(value ? YES : NO, std::memory_order_relaxed);
}

id loadFrameworks = nil;
id frameworksBaseURL = nil;
id cgiAdaptorURL = nil;
id applicationBaseURL = nil;
id monitorHost = nil;
id smtpHost = nil;
id port = nil;
id listenQueueSize = nil;
id workerThreadCount = nil;
id adaptorName = nil;
id additionalAdaptors = nil;
id componentKey = nil;
id directActionKey = nil;
id resourceKey = nil;
id sessionTimeOut = nil;
id projectSearchPath = nil;
id recordingPath = nil;
bool recordingPathRead = false;
FlagSlot debuggingEnabled{2};
FlagSlot directConnectEnabled{2};
FlagSlot autoOpenInBrowser{2};
FlagSlot cachingEnabled{2};
FlagSlot monitorEnabled{2};
FlagSlot includeComments{2};

// The port: a number, or text that is one (a text property list has no
// number type); 0 or less lets the system choose. Anything else ends
// start-up here rather than reading as 0 and listening where nobody looks.
bool isPortText(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (text[i] == '-' || text[i] == '+') i++;
  size_t digits = i;
  long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 65535) value = value * 10 + (text[i++] - '0');
  if (i == digits || value > 65535) return false;
  return text.find_first_not_of(" \t", i) == std::string::npos;
}

id getPort(Class, SEL) {
  if (port) return port;
  KSUserDefaults* defaults = standardDefaults();
  id value = VLPortKey ? defaults->objectForKey(VLPortKey) : nil;
  if (value && !ks::rootFace(value)->isKindOfClass(KSNumber::class_())) {
    KSString* given = ks::rootFace(value)->description();
    if (!isPortText(std::string(given->cString(), given->cStringLength())))
      ks::raise(KSInvalidArgumentException,
                "The user default \"%@\" is \"%@\", which is not a port number: give a number up to 65535, or -1 "
                "to let the system choose a port.",
                VLPortKey, given);
  }
  storeCopy(&port, KSNumber::class_()->numberWithInt(defaults->integerForKey(VLPortKey)));
  return port;
}

// The recording path is read once, also when absent.
id getRecordingPath(Class, SEL) {
  if (!recordingPathRead) {
    recordingPathRead = true;
    storeCopy(&recordingPath, standardDefaults()->stringForKey(VLRecordingPathKey));
  }
  return recordingPath;
}

void setRecordingPath(Class, SEL, KSString* value) {
  recordingPathRead = true;
  storeCopy(&recordingPath, value);
}

KSNumber* sharedCount(int value) { return KSNumber::class_()->_sharedUnsignedInt(static_cast<uint32_t>(value < 0 ? 0 : value)); }

id getSessionTimeOut(Class, SEL) {
  if (!sessionTimeOut) storeCopy(&sessionTimeOut, sharedCount(standardDefaults()->integerForKey(VLSessionTimeOutKey)));
  return sessionTimeOut;
}

void setSessionTimeOut(Class, SEL, KSNumber* value) {
  if (value && value->intValue() < 0) value = sharedCount(0);
  storeCopy(&sessionTimeOut, value);
}

id getProjectSearchPath(Class self, SEL) {
  if (projectSearchPath) return projectSearchPath;
  KSUserDefaults* defaults = standardDefaults();
  KSArray* paths = defaults->arrayForKey(KSProjectSearchPathKey);
  if (!paths) {
    id found = defaults->objectForKey(KSProjectSearchPathKey);
    // No default at all is an empty search path; only a value of the wrong form is an error.
    if (found)
      ks::raise(KSGenericException,
                "Improper format for user default named \"%@\".  Found: \"%@\".  Must be in array-like propertylist "
                "format such as '(\"~/Projects\", \"../..\")'.",
                KSProjectSearchPathKey, found);
    paths = KSArray::class_()->array();
  }
  ks::asClass<VLApplication>(self)->setProjectSearchPath(paths);
  return projectSearchPath;
}

void setProjectSearchPath(Class, SEL, KSArray* paths) {
  if (paths && paths->count() > 0) paths = _convertToRelativePaths(paths);
  storeCopy(&projectSearchPath, paths);
}

// ---- Settings under literal names.

id allowsConcurrent = nil;
bool allowsConcurrentRead = false;
FlagSlot requiresVLF35RequestHandling{2};
FlagSlot requiresVLF35TemplateParser{2};
FlagSlot requiresVLF35Scripting{2};
FlagSlot lockDefaultEditingContext{2};
int garbageCollectionRepeatCount = -1;
id sessionStoreClassName = nil;

id getAllowsConcurrent(Class, SEL) {
  if (!allowsConcurrentRead) {
    allowsConcurrentRead = true;
    storeRetained(&allowsConcurrent, standardDefaults()->stringForKey(str<"VLAllowsConcurrentRequestHandling">()));
  }
  return allowsConcurrent;
}

void setAllowsConcurrent(Class, SEL, KSString* value) {
  allowsConcurrentRead = true;
  storeRetained(&allowsConcurrent, value);
}

template <FlagSlot* Slot, ks::FixedString Name, BOOL Fallback>
BOOL getPrivateFlag(Class, SEL) {
  signed char value = Slot->load(std::memory_order_relaxed);
  if (value != 2) return value;
  KSUserDefaults* defaults = standardDefaults();
  return settleFlag(Slot, defaults->stringForKey(str<Name>()) ? (defaults->boolForKey(str<Name>()) ? YES : NO) : Fallback);
}

int getRepeatCount(Class, SEL) {
  if (garbageCollectionRepeatCount == -1) {
    KSUserDefaults* defaults = standardDefaults();
    KSString* name = str<"VLGarbageCollectionRepeatCount">();
    int count = defaults->objectForKey(name) ? defaults->integerForKey(name) : 3;
    garbageCollectionRepeatCount = count < 0 ? 0 : count;
  }
  return garbageCollectionRepeatCount;
}

id getSessionStoreClassName(Class, SEL) {
  if (!sessionStoreClassName) {
    KSString* name = standardDefaults()->stringForKey(str<"VLSessionStoreClassName">());
    storeCopy(&sessionStoreClassName, name ? name : str<"VLServerSessionStore">());
  }
  return sessionStoreClassName;
}

}  // namespace

extern "C" void _printVLDefaults(void) {
  if (!VLApplication::class_()->isDebuggingEnabled()) return;
  ks::AutoreleasePool pool;
  KSMutableDictionary* shown = KSAutorelease(
      standardDefaults()->dictionaryRepresentation()->_subdictionaryForKeysWithPrefix(str<"VL">())->mutableCopy());
  KSArray* paths = VLApplication::class_()->projectSearchPath();
  if (KSProjectSearchPathKey) shown->setObject_forKey(paths ? static_cast<id>(paths) : str<"*nil*">(), KSProjectSearchPathKey);
  // One log call is one line: the dictionary's text is written a line at a
  // time, so that it reads as the dictionary does instead of as one line of
  // written-out breaks.
  KSArray* lines = ks::rootFace(shown)->description()->componentsSeparatedByString(str<"\n">());
  for (uint32_t i = 0; i < lines->count(); i++) {
    id line = lines->objectAtIndex(i);
    if (i == 0) VLApplication::class_()->_debugWithFormat(str<"The VL-specific defaults are: %@">(), line);
    else VLApplication::class_()->_debugWithFormat(str<"%@">(), line);
  }
}

extern "C" KSArray* _convertToRelativePaths(KSArray* paths) {
  // Resolved as entering each directory would, without changing the
  // process's current directory: worker threads may be using it.
  auto resolved = [](const std::string& path) -> std::string {
    char buffer[PATH_MAX];
    struct stat info;
    if (!realpath(path.c_str(), buffer) || stat(buffer, &info) != 0 || !S_ISDIR(info.st_mode) ||
        access(buffer, X_OK) != 0)
      return "";
    return buffer;
  };
  std::string base(KSBundle::class_()->mainBundle()->bundlePath()->cString());
  std::string baseResolved = resolved(base);
  if (baseResolved.empty()) baseResolved = base;
  KSMutableArray* result = KSMutableArray::class_()->array();
  for (uint32_t i = 0; i < paths->count(); i++) {
    KSString* standard = ks::as<KSString>(paths->objectAtIndex(i))->stringByStandardizingPath();
    std::string text(standard->cString());
    if (text.empty() || text[0] != '/') text = baseResolved + "/" + text;
    std::string absolute = resolved(text);
    if (absolute.empty()) absolute = baseResolved;
    KSString* entry = KSString::class_()->stringWithCString(absolute.c_str());
    if (!result->containsObject(entry)) result->addObject(entry);
  }
  return result;
}

KS_REGISTER_CATEGORY(
    VLApplication, Defaults, {},
    {
        ks::method<initUserDefaultsKeys>("_initUserDefaultsKeys"),
        ks::method<initRegistrationDomainDefaults>("_initRegistrationDomainDefaults"),
        ks::method<getObject<&loadFrameworks, &VLLoadFrameworksKey, Kind::Array>>("loadFrameworks"),
        ks::method<setObjectCopy<&loadFrameworks>>("setLoadFrameworks:"),
        ks::method<getObject<&frameworksBaseURL, &VLFrameworksBaseURLKey, Kind::BaseURL>>("frameworksBaseURL"),
        ks::method<setObjectCopy<&frameworksBaseURL>>("setFrameworksBaseURL:"),
        ks::method<getFlag<&debuggingEnabled, &VLDebuggingEnabledKey>>("isDebuggingEnabled"),
        ks::method<setFlag<&debuggingEnabled>>("setDebuggingEnabled:"),
        ks::method<getRecordingPath>("recordingPath"),
        ks::method<setRecordingPath>("setRecordingPath:"),
        ks::method<getFlag<&directConnectEnabled, &VLDirectConnectEnabledKey>>("isDirectConnectEnabled"),
        ks::method<setFlag<&directConnectEnabled>>("setDirectConnectEnabled:"),
        ks::method<getFlag<&autoOpenInBrowser, &VLBrowserKey>>("autoOpenInBrowser"),
        ks::method<setFlag<&autoOpenInBrowser>>("setAutoOpenInBrowser:"),
        ks::method<getObject<&cgiAdaptorURL, &VLCGIAdaptorURLKey, Kind::String>>("cgiAdaptorURL"),
        ks::method<setObjectCopy<&cgiAdaptorURL>>("setCGIAdaptorURL:"),
        ks::method<getFlag<&cachingEnabled, &VLCachingEnabledKey>>("isCachingEnabled"),
        ks::method<setFlag<&cachingEnabled>>("setCachingEnabled:"),
        ks::method<getObject<&applicationBaseURL, &VLApplicationBaseURLKey, Kind::BaseURL>>("applicationBaseURL"),
        ks::method<setObjectCopy<&applicationBaseURL>>("setApplicationBaseURL:"),
        ks::method<getProjectSearchPath>("projectSearchPath"),
        ks::method<setProjectSearchPath>("setProjectSearchPath:"),
        ks::method<getFlag<&monitorEnabled, &VLMonitorEnabledKey>>("isMonitorEnabled"),
        ks::method<setFlag<&monitorEnabled>>("setMonitorEnabled:"),
        ks::method<getObject<&monitorHost, &VLMonitorHostKey, Kind::String>>("monitorHost"),
        ks::method<setObjectCopy<&monitorHost>>("setMonitorHost:"),
        ks::method<getObject<&smtpHost, &VLSMTPHostKey, Kind::String>>("SMTPHost"),
        ks::method<setObjectCopy<&smtpHost>>("setSMTPHost:"),
        ks::method<getPort>("port"),
        ks::method<setObjectCopy<&port>>("setPort:"),
        ks::method<getNumber<&listenQueueSize, &VLListenQueueSizeKey>>("listenQueueSize"),
        ks::method<setObjectCopy<&listenQueueSize>>("setListenQueueSize:"),
        ks::method<getNumber<&workerThreadCount, &VLWorkerThreadCountKey>>("workerThreadCount"),
        ks::method<setObjectCopy<&workerThreadCount>>("setWorkerThreadCount:"),
        ks::method<getObject<&adaptorName, &VLAdaptorKey, Kind::String>>("adaptor"),
        ks::method<setObjectCopy<&adaptorName>>("setAdaptor:"),
        ks::method<getObject<&additionalAdaptors, &VLAdditionalAdaptorsKey, Kind::Array>>("additionalAdaptors"),
        ks::method<setObjectRetained<&additionalAdaptors>>("setAdditionalAdaptors:"),
        ks::method<getObject<&componentKey, &VLComponentRequestHandlerKey, Kind::String>>("componentRequestHandlerKey"),
        ks::method<setObjectCopy<&componentKey>>("setComponentRequestHandlerKey:"),
        ks::method<getObject<&directActionKey, &VLDirectActionRequestHandlerKey, Kind::String>>(
            "directActionRequestHandlerKey"),
        ks::method<setObjectCopy<&directActionKey>>("setDirectActionRequestHandlerKey:"),
        ks::method<getObject<&resourceKey, &VLResourceRequestHandlerKey, Kind::String>>("resourceRequestHandlerKey"),
        ks::method<setObjectCopy<&resourceKey>>("setResourceRequestHandlerKey:"),
        ks::method<getFlag<&includeComments, &VLIncludeCommentsInResponseKey>>("includeCommentsInResponses"),
        ks::method<setFlag<&includeComments>>("setIncludeCommentsInResponses:"),
        ks::method<getSessionTimeOut>("sessionTimeOut"),
        ks::method<setSessionTimeOut>("setSessionTimeOut:"),
        ks::method<getAllowsConcurrent>("_allowsConcurrentRequestHandling"),
        ks::method<setAllowsConcurrent>("_setAllowsConcurrentRequestHandling:"),
        ks::method<getPrivateFlag<&requiresVLF35RequestHandling, "VLRequiresVLF35RequestHandling", NO>>(
            "_requiresVLF35RequestHandling"),
        ks::method<setFlag<&requiresVLF35RequestHandling>>("_setRequiresVLF35RequestHandling:"),
        ks::method<getPrivateFlag<&requiresVLF35TemplateParser, "VLRequiresVLF35TemplateParser", NO>>(
            "_requiresVLF35TemplateParser"),
        ks::method<setFlag<&requiresVLF35TemplateParser>>("_setRequiresVLF35TemplateParser:"),
        ks::method<getPrivateFlag<&requiresVLF35Scripting, "VLRequiresVLF35Scripting", NO>>("_requiresVLF35Scripting"),
        ks::method<setFlag<&requiresVLF35Scripting>>("_setRequiresVLF35Scripting:"),
        ks::method<getPrivateFlag<&lockDefaultEditingContext, "VLLockDefaultEditingContext", YES>>(
            "_lockDefaultEditingContext"),
        ks::method<setFlag<&lockDefaultEditingContext>>("_setLockDefaultEditingContext:"),
        ks::method<getRepeatCount>("_garbageCollectionRepeatCount"),
        ks::method<getSessionStoreClassName>("_sessionStoreClassName"),
        ks::method<setObjectCopy<&sessionStoreClassName>>("_setSessionStoreClassName:"),
    });
