// The settings and the client variables of InformixAdaptor. The variables
// are the process's, shared by every adaptor: a connect sets them from the
// connection dictionary (or from the settings where the environment has
// none) and its reset puts back what the dictionary changed, so that the
// next adaptor connects with its own values, not this one's.
#include <cstdlib>
#include <set>
#include <string>

#include "adaptors/informix/InformixAdaptor.h"
#include "adaptors/informix/InformixLayer.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;
using ks::str;

KSArray* variables = nullptr;
KSDictionary* settings = nullptr;
KSMutableDictionary* buffer = nullptr;
// Variables of the buffer that a setting set: they stay set after the
// connect, the environment then holding the installation's defaults.
std::set<std::string> setFromSettings;

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

KSArray* informixEnvironmentVariables(Class, SEL) {
  if (!variables) {
    static const char* const names[] = {
        "CLIENT_LOCALE", "DBDATE",      "DBLANG",      "DB_LOCALE",    "DBMONEY",      "DBNLS",          "DBPATH",
        "DBSPACETEMP",   "DBTEMP",      "DBTIME",      "FET_BUF_SIZE", "INFORMIXDIR",  "INFORMIXSERVER", "OPTCOMPIND",
        "OPTOFC",        "NOSORTINDEX", "PDQPRIORITY", "PSORT_NPROCS", "PSORT_DBTEMP", "SERVER_LOCALE",  "SQLIDEBU"};
    KSMutableArray* made = KSMutableArray::class_()->alloc()->initWithCapacity(21);
    for (const char* name : names) made->addObject(string(name));
    variables = made;
  }
  return variables;
}

KSDictionary* defaultSettings(Class, SEL) {
  if (!settings) {
    const std::string directory = ks::rootDirectoryPath() + "/Local/Library/Informix";
    const char* const table[][2] = {
        {"InformixLogErrors", "NO"},
        {"InformixShowSystables", "ASK"},
        {"InformixShowTableOwner", "YES"},
        {"InformixBeautify", "NO"},
        {"InformixDefaultIsolationLevel", "COMMITTED READ"},
        {"InformixGlobalOptimization", "HIGH"},
        {"InformixGlobalExplain", "OFF"},
        {"InformixGlobalLockMode", "WAIT"},
        {"InformixGlobalPDQPriority", "LOW"},
        {"InformixGlobalDataSkip", "DEFAULT"},
        {"InformixGlobalConstraints", "ALL IMMEDIATE"},
        {"InformixDatabaseExclusive", "NO"},
        {"InformixINFORMIXDIR", directory.c_str()},
    };
    KSMutableDictionary* made = KSMutableDictionary::class_()->alloc()->initWithCapacity(13);
    for (const auto& [key, value] : table) made->setObject_forKey(string(value), string(key));
    settings = made;
  }
  return settings;
}

KSMutableDictionary* environmentBuffer(Class, SEL) {
  if (!buffer) buffer = KSMutableDictionary::class_()->alloc()->initWithCapacity(21);
  return buffer;
}

KSString* informixDefaultForKey(InformixAdaptor*, SEL, KSString* key) {
  KSString* set = KSUserDefaults::class_()->standardUserDefaults()->stringForKey(key);
  if (set) return set;
  return ks::as<KSString>(InformixAdaptor::class_()->defaultSettings()->objectForKey(key));
}

void resetEnvironmentAfterConnect(InformixAdaptor*, SEL) {
  KSMutableDictionary* saved = InformixAdaptor::class_()->environmentBuffer();
  KSArray* names = saved->allKeys();
  id null = OVNull::class_()->null();
  for (uint32_t i = 0, n = names->count(); i < n; i++) {
    KSString* name = ks::as<KSString>(names->objectAtIndex(i));
    id before = saved->objectForKey(name);
    if (before != null)
      _OVSetEnviron(name->cString(), ks::as<KSString>(before)->cString());
    else if (!setFromSettings.count(name->cString()))
      _OVSetEnviron(name->cString(), nullptr);
  }
  saved->removeAllObjects();
  setFromSettings.clear();
}

void prepareEnvironmentForConnect(InformixAdaptor* self, SEL) {
  KSMutableDictionary* saved = InformixAdaptor::class_()->environmentBuffer();
  if (saved->count() > 0) {
    KSLog(str<"WARNING: prepareEnvironmentForConnect was invoked without a balancing call to "
              "resetEnvironmentAfterConnect">());
    self->resetEnvironmentAfterConnect();
  }
  KSDictionary* dictionary = self->_connectionDictionary;
  KSArray* names = InformixAdaptor::class_()->informixEnvironmentVariables();
  for (uint32_t i = 0, n = names->count(); i < n; i++) {
    KSString* name = ks::as<KSString>(names->objectAtIndex(i));
    KSString* key = KSString::class_()->stringWithFormat(str<"Informix%@">(), name);
    KSString* value = dictionary ? ks::as<KSString>(dictionary->objectForKey(key)) : nil;
    bool fromSettings = !value;
    if (fromSettings) value = self->informixDefaultForKey(key);
    if (!value) continue;
    const char* present = std::getenv(name->cString());
    if (fromSettings && present) continue;
    saved->setObject_forKey(present ? ks::toId(string(present)) : OVNull::class_()->null(), name);
    if (fromSettings) setFromSettings.insert(name->cString());
    _OVSetEnviron(name->cString(), value->cString());
  }
}

}  // namespace

KS_REGISTER_CATEGORY(InformixAdaptor, OVPrivate,
                     {
                         ks::method<informixDefaultForKey>("informixDefaultForKey:"),
                         ks::method<informixDefaultForKey>("informixDefaultValue:"),
                         ks::method<prepareEnvironmentForConnect>("prepareEnvironmentForConnect"),
                         ks::method<resetEnvironmentAfterConnect>("resetEnvironmentAfterConnect"),
                     },
                     {
                         ks::method<informixEnvironmentVariables>("informixEnvironmentVariables"),
                         ks::method<defaultSettings>("defaultSettings"),
                         ks::method<environmentBuffer>("environmentBuffer"),
                     });
