// The abstract time-zone class: finding zone data by name (the resource
// directory, then the compiled-in table), the name mappings, fixed-offset
// zones, and the process's system, default and local zones. The system and
// default zones change only under _KSTimeZoneLock (once the process is
// multithreaded); a zone name never becomes a path here.
#include "keelson/collections/KSTimeZone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/collections/KSTimeZoneTable.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

KSTimeZone* __KSSystemTimeZone = nil;
KSTimeZone* __KSDefaultTimeZone = nil;
KSTimeZone* _KSLocalTimeZone = nil;
KSDictionary* _KSTimeZoneAbbreviationDictionary = nil;
BOOL _KSTimeZoneRegisteredForChange = NO;

// Sends a message to a class's shared instance when that class is part of
// the process (the notification centers live in a later library).
id sharedInstanceOf(const char* className, SEL sharedSelector) {
  Class cls = obrt_getClass(className);
  return cls ? ks::send<id>(ks::classAsObject(cls), sharedSelector) : nil;
}

void registerForChange(Class self) {
  if (_KSTimeZoneRegisteredForChange) return;
  id center = sharedInstanceOf("KSDistributedNotificationCenter", sel<"defaultCenter">());
  if (!center) return;
  _KSTimeZoneRegisteredForChange = YES;
  ks::send<void>(center, sel<"addObserver:selector:name:object:suspensionBehavior:">(), ks::classAsObject(self),
                 sel<"_resetTimeZones">(), ks::str<"KSSystemTimeZoneDidChangeDistributedNotification">(), id(nil),
                 uint32_t(4));
}

KSString* string(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

// The path of a file in the TimeZoneInfo resource directory.
std::string resourcePath(const char* file) {
  char root[4096];
  if (!_KSKeelsonResourceCPath(root, sizeof root)) return std::string();
  return std::string(root) + "/TimeZoneInfo/" + file;
}

// A name that stays inside the resource directory: relative, no ".."
// component, no NUL.
bool isSafeName(const char* name, uint32_t length) {
  if (length == 0 || name[0] == '/' || strlen(name) != length) return false;
  for (const char* p = name; *p;) {
    const char* end = strchr(p, '/');
    size_t n = end ? size_t(end - p) : strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return false;
    if (!end) break;
    p = end + 1;
  }
  return true;
}

// The table of a file in the resource directory, autoreleased; nil (and
// the complaint logged) when it cannot be read.
KSDictionary* readTable(Class self, SEL cmd, const std::string& path, const char* complaint) {
  KSDictionary* table = KSDictionary::class_()->dictionaryWithContentsOfFile(string(path.c_str()));
  if (!table) KSLog(string(complaint), _KSMethodExceptionProem(ks::classAsObject(self), cmd), string(path.c_str()));
  return table;
}

// A name table as last read from its file, with what stat said of that
// file just before the read. Every zone made by name consults both tables,
// so each is read again only when its file is not the one kept: another
// path, device or inode, another size, or another change or modification
// time. A file that cannot be read is never kept, so each such call reads
// it again and logs.
struct KeptTable {
  std::string path;
  struct stat file;
  KSDictionary* table = nil;
};

std::mutex keptTablesLock;
KeptTable keptWindowsNames, keptOldNames;

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A name table as readTable answers it, from what is kept when the file is
// still the one it was read from.
KSDictionary* tableNamed(Class self, SEL cmd, KeptTable& kept, const char* file, const char* complaint) {
  std::string path = resourcePath(file);
  struct stat info;
  bool known = !path.empty() && stat(path.c_str(), &info) == 0;
  if (known) {
    std::lock_guard<std::mutex> hold(keptTablesLock);
    // Retained before the lock goes: another thread may replace it.
    if (kept.table && kept.path == path && sameFile(kept.file, info)) return KSAutorelease(KSRetain(kept.table));
  }
  KSDictionary* table = readTable(self, cmd, path, complaint);
  if (table && known) {
    KSDictionary* replaced;
    {
      std::lock_guard<std::mutex> hold(keptTablesLock);
      replaced = kept.table;
      kept.path = path;
      kept.file = info;
      kept.table = KSRetain(table);
    }
    KSRelease(replaced);
  }
  return table;
}

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == KSTimeZone::class_()) return KSAllocateObject(KSConcreteTimeZone::class_(), 0, zone);
  return KSAllocateObject(self, 0, zone);
}

KSTimeZone* allocated(Class self) { return ks::asClass<KSTimeZone>(self)->allocWithZone(nullptr); }

id timeZoneWithName(Class self, SEL, KSString* name) { return KSAutorelease(allocated(self)->initWithName(name)); }

id timeZoneWithNameData(Class self, SEL, KSString* name, KSData* data) {
  return KSAutorelease(allocated(self)->initWithName_data(name, data));
}

id timeZoneWithAbbreviation(Class self, SEL, KSString* abbreviation) {
  KSDictionary* abbreviations = ks::asClass<KSTimeZone>(self)->abbreviationDictionary();
  auto* name = static_cast<KSString*>(abbreviation ? abbreviations->objectForKey(abbreviation) : nil);
  return name ? ks::asClass<KSTimeZone>(self)->timeZoneWithName(name) : nil;
}

id timeZoneForSecondsFromGMT(Class self, SEL, int32_t seconds) {
  auto* cls = ks::asClass<KSTimeZone>(self);
  int32_t hours = seconds / 3600;
  char name[32];
  if (seconds == 0) return cls->timeZoneWithName(ks::str<"GMT">());
  if (seconds % 3600 == 0 && hours >= -12 && hours <= 12) {
    snprintf(name, sizeof name, "Etc/GMT%s%d", seconds > 0 ? "-" : "+", hours > 0 ? hours : -hours);
    return cls->timeZoneWithName(string(name));
  }
  if (seconds > 0)
    snprintf(name, sizeof name, "GMT-%02d:%02d", hours, (seconds - 3600 * hours + 30) / 60);
  else
    snprintf(name, sizeof name, "GMT+%02d:%02d", -hours, -((seconds - 3600 * hours - 30) / 60));
  return KSAutorelease(_KSConcoctFixedTimeZone(seconds, name, NO));
}

id dataForTimeZone(Class, SEL, KSString* name) {
  if (!name) return nil;
  const char* utf8 = name->UTF8String();
  if (!utf8 || !isSafeName(utf8, name->length() ? uint32_t(strlen(utf8)) : 0)) return nil;
  std::string path = resourcePath(utf8);
  if (!path.empty())
    if (KSData* data = KSData::class_()->dataWithContentsOfFile(string(path.c_str()))) return data;
  ks::tz::TableEntry entry;
  if (!ks::tz::findCompiledZone(utf8, &entry)) return nil;
  return KSAutorelease(KSData::class_()->allocWithZone(nullptr)->initWithBytes_length_copy_freeWhenDone_bytesAreVM(
      entry.bytes, entry.length, NO, NO, NO));
}

id replacementTimeZoneNameForName(Class self, SEL cmd, KSString* name) {
  if (!name) return nil;
  if (KSDictionary* windows = tableNamed(self, cmd, keptWindowsNames, "WindowsName.table",
                                         "%@: Cannot load Windows(TM) time zone name table %@"))
    if (auto* mapped = static_cast<KSString*>(windows->objectForKey(name))) name = mapped;
  if (KSDictionary* old = tableNamed(self, cmd, keptOldNames, "OldTZToNewTZ.table",
                                     "%@: Cannot load time zone old name mapping table %@"))
    if (auto* mapped = static_cast<KSString*>(old->objectForKey(name))) return mapped;
  return name;
}

// A zone from a file named by the system (TZFILE, TZ, /etc/localtime):
// named by its place in a zoneinfo tree when it has one.
KSTimeZone* zoneFromPath(const char* path) {
  KSData* data = KSData::class_()->dataWithContentsOfFile(string(path));
  if (!data) return nil;
  const char* tree = strstr(path, "zoneinfo/");
  KSString* name = string(tree ? tree + strlen("zoneinfo/") : path);
  return KSTimeZone::class_()->allocWithZone(nullptr)->initWithExactName_data(name, data);
}

// The zone an environment value names: a path, or a zone name (":" first
// allowed, as the C library takes it).
KSTimeZone* zoneFromSetting(const char* value) {
  if (!value || !*value) return nil;
  if (*value == ':') value++;
  if (*value == '/') return zoneFromPath(value);
  return KSTimeZone::class_()->allocWithZone(nullptr)->initWithName(string(value));
}

KSTimeZone* zoneOfTheSystem() {
  char link[4096];
  ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
  if (n > 0) {
    link[n] = '\0';
    if (const char* tree = strstr(link, "zoneinfo/"))
      if (KSTimeZone* zone = zoneFromSetting(tree + strlen("zoneinfo/"))) return zone;
  }
  if (FILE* f = fopen("/etc/timezone", "r")) {
    char line[256] = "";
    bool read = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    line[strcspn(line, "\r\n")] = '\0';
    if (read && line[0] != '/')
      if (KSTimeZone* zone = zoneFromSetting(line)) return zone;
  }
  return nil;
}

id systemTimeZone(Class self, SEL cmd) {
  ks::HeldLock lock(_KSTimeZoneLock);
  // Answered retained and autoreleased: another thread may replace it.
  if (__KSSystemTimeZone) return KSAutorelease(KSRetain(__KSSystemTimeZone));
  KSTimeZone* zone = zoneFromSetting(_KSGetEnvironmentVariable("TZFILE"));
  if (!zone) zone = zoneFromSetting(_KSGetEnvironmentVariable("TZ"));
  if (!zone) zone = zoneOfTheSystem();
  if (!zone) {
    KSLog(ks::str<"%@: Could not compute system time zone, using GMT">(), _KSMethodExceptionProem(ks::classAsObject(self), cmd));
    zone = _KSConcoctFixedTimeZone(0, "GMT", NO);
  }
  __KSSystemTimeZone = zone;
  registerForChange(self);
  return KSAutorelease(KSRetain(zone));
}

void resetSystemTimeZone(Class, SEL) {
  ks::HeldLock lock(_KSTimeZoneLock);
  KSRelease(__KSSystemTimeZone);
  __KSSystemTimeZone = nil;
}

id defaultTimeZone(Class self, SEL) {
  ks::HeldLock lock(_KSTimeZoneLock);
  if (!__KSDefaultTimeZone) __KSDefaultTimeZone = KSRetain(ks::asClass<KSTimeZone>(self)->systemTimeZone());
  // Answered retained and autoreleased: another thread may replace it.
  return KSAutorelease(KSRetain(__KSDefaultTimeZone));
}

void setDefaultTimeZone(Class, SEL, KSTimeZone* zone) {
  ks::HeldLock lock(_KSTimeZoneLock);
  KSTimeZone* old = __KSDefaultTimeZone;
  __KSDefaultTimeZone = KSRetain(zone);
  KSRelease(old);
}

void resetTimeZones(Class self, SEL) {
  {
    ks::HeldLock lock(_KSTimeZoneLock);
    if (__KSDefaultTimeZone && __KSDefaultTimeZone == __KSSystemTimeZone)
      ks::asClass<KSTimeZone>(self)->setDefaultTimeZone(nil);
    ks::asClass<KSTimeZone>(self)->resetSystemTimeZone();
  }
  if (id center = sharedInstanceOf("KSNotificationCenter", sel<"defaultCenter">()))
    ks::send<void>(center, sel<"postNotificationName:object:">(),
                   ks::str<"KSSystemTimeZoneDidChangeNotification">(), id(nil));
}

id localTimeZone(Class, SEL) {
  ks::HeldLock lock(_KSTimeZoneLock);
  if (!_KSLocalTimeZone) _KSLocalTimeZone = static_cast<KSTimeZone*>(KSAllocateObject(KSLocalTimeZone::class_(), 0, nullptr));
  return _KSLocalTimeZone;
}

id knownTimeZoneNames(Class, SEL) {
  static KSArray* const names = [] {
    KSMutableSet* set = KSMutableSet::class_()->setWithCapacity(512);
    ks::tz::forEachCompiledZoneName([set](const char* name) { set->addObject(string(name)); });
    std::string root = resourcePath("");
    KSArray* files = ks::tz::subpathsOf(root.c_str());
    for (uint32_t i = 0, n = files->count(); i < n; i++) {
      auto* path = static_cast<KSString*>(files->objectAtIndex(i));
      if (!path->hasSuffix(ks::str<".table">())) set->addObject(path);
    }
    return KSRetain(set->allObjects());
  }();
  return static_cast<id>(names);
}

id abbreviationDictionary(Class self, SEL cmd) {
  ks::HeldLock lock(_KSTimeZoneLock);
  if (!_KSTimeZoneAbbreviationDictionary) {
    KSDictionary* table = readTable(self, cmd, resourcePath("Abbreviation.table"),
                                    "%@: Could not find or parse time zone abbreviation dictionary %@");
    _KSTimeZoneAbbreviationDictionary = KSRetain(table ? table : KSDictionary::class_()->dictionary());
  }
  return _KSTimeZoneAbbreviationDictionary;
}

// ---- Instance side.

KSString* abstractName(KSTimeZone* self, SEL cmd) { KSRequestConcreteImplementation(self, cmd, KSTimeZone::class_()); }
KSData* abstractData(KSTimeZone* self, SEL cmd) { KSRequestConcreteImplementation(self, cmd, KSTimeZone::class_()); }
int32_t abstractSeconds(KSTimeZone* self, SEL cmd, KSDate*) {
  KSRequestConcreteImplementation(self, cmd, KSTimeZone::class_());
}
KSString* abstractAbbreviation(KSTimeZone* self, SEL cmd, KSDate*) {
  KSRequestConcreteImplementation(self, cmd, KSTimeZone::class_());
}
BOOL abstractIsDaylight(KSTimeZone* self, SEL cmd, KSDate*) {
  KSRequestConcreteImplementation(self, cmd, KSTimeZone::class_());
}
id abstractInitWithExactName(KSTimeZone* self, SEL cmd, KSString*, KSData*) { _KSRequestConcreteObject(self, cmd); }

int32_t secondsFromGMT(KSTimeZone* self, SEL) { return self->secondsFromGMTForDate(KSDate::class_()->date()); }
KSString* abbreviation(KSTimeZone* self, SEL) { return self->abbreviationForDate(KSDate::class_()->date()); }
BOOL isDaylightSavingTime(KSTimeZone* self, SEL) { return self->isDaylightSavingTimeForDate(KSDate::class_()->date()); }

id initWithName(KSTimeZone* self, SEL, KSString* name) {
  auto* cls = ks::asClass<KSTimeZone>(self->getClass());
  KSString* mapped = cls->replacementTimeZoneNameForName(name);
  KSData* data = cls->dataForTimeZone(mapped);
  if (data) return self->initWithExactName_data(mapped, data);
  self->release();
  return nil;
}

id initWithNameData(KSTimeZone* self, SEL, KSString* name, KSData* data) {
  if (data) return self->initWithExactName_data(ks::asClass<KSTimeZone>(self->getClass())->replacementTimeZoneNameForName(name), data);
  ks::send<void>(self, sel<"dealloc">());
  return nil;
}

KSString* description(KSTimeZone* self, SEL) {
  KSDate* now = KSDate::class_()->date();
  return KSString::class_()->stringWithFormat(ks::str<"%@ (%@) offset %d%@">(), self->name(),
                                              self->abbreviationForDate(now), self->secondsFromGMTForDate(now),
                                              self->isDaylightSavingTimeForDate(now) ? ks::str<" (Daylight)">()
                                                                                     : ks::str<"">());
}

uint32_t hash(KSTimeZone* self, SEL) { return self->name()->hash(); }

BOOL isEqualToTimeZone(KSTimeZone* self, SEL, KSTimeZone* other) {
  if (self == other) return YES;
  if (!other) return NO;
  return self->name()->isEqualToString(other->name()) && self->data()->isEqualToData(other->data());
}

BOOL isEqual(KSTimeZone* self, SEL, id other) {
  if (self == other) return YES;
  return other && ks::send<BOOL>(other, sel<"isKindOfClass:">(), KSTimeZone::class_()) &&
         self->isEqualToTimeZone(static_cast<KSTimeZone*>(other));
}

id copyWithZone(KSTimeZone* self, SEL, KSZone* zone) {
  return ks::asClass<KSTimeZone>(self->getClass())->allocWithZone(zone)->initWithName_data(self->name(), self->data());
}

Class classForCoder(KSTimeZone*, SEL) { return KSTimeZone::class_(); }

id replacementObjectForPortCoder(KSTimeZone* self, SEL, KSCoder* coder) {
  if (ks::send<BOOL>(coder, sel<"isByref">()))
    return ks::send<id>(obrt_getClass("KSDistantObject"), sel<"proxyWithLocal:connection:">(), self,
                        ks::send<id>(coder, sel<"connection">()));
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(KSTimeZone, KSObject);
KS_REGISTER_CLASS(KSTimeZone,
                  {
                      ks::method<abstractName>("name"),
                      ks::method<abstractData>("data"),
                      ks::method<abstractSeconds>("secondsFromGMTForDate:"),
                      ks::method<abstractAbbreviation>("abbreviationForDate:"),
                      ks::method<abstractIsDaylight>("isDaylightSavingTimeForDate:"),
                      ks::method<abstractInitWithExactName>("initWithExactName:data:"),
                      ks::method<secondsFromGMT>("secondsFromGMT"),
                      ks::method<abbreviation>("abbreviation"),
                      ks::method<isDaylightSavingTime>("isDaylightSavingTime"),
                      ks::method<initWithName>("initWithName:"),
                      ks::method<initWithNameData>("initWithName:data:"),
                      ks::method<description>("description"),
                      ks::method<hash>("hash"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<isEqualToTimeZone>("isEqualToTimeZone:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<timeZoneWithName>("timeZoneWithName:"),
                      ks::method<timeZoneWithNameData>("timeZoneWithName:data:"),
                      ks::method<timeZoneWithAbbreviation>("timeZoneWithAbbreviation:"),
                      ks::method<timeZoneForSecondsFromGMT>("timeZoneForSecondsFromGMT:"),
                      ks::method<dataForTimeZone>("dataForTimeZone:"),
                      ks::method<replacementTimeZoneNameForName>("replacementTimeZoneNameForName:"),
                      ks::method<systemTimeZone>("systemTimeZone"),
                      ks::method<resetSystemTimeZone>("resetSystemTimeZone"),
                      ks::method<resetTimeZones>("_resetTimeZones"),
                      ks::method<defaultTimeZone>("defaultTimeZone"),
                      ks::method<setDefaultTimeZone>("setDefaultTimeZone:"),
                      ks::method<localTimeZone>("localTimeZone"),
                      ks::method<knownTimeZoneNames>("knownTimeZoneNames"),
                      ks::method<abbreviationDictionary>("abbreviationDictionary"),
                  });
