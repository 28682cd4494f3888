// KSUserDefaults, the settings store of a process: named domains of
// property-list values searched in the order of a search list. The
// argument, registration and language domains are volatile; the others
// live in the registry store and are shared by every program of the user.
// A lookup is one probe of the merged dictionary of the search list, with
// the registration domain asked live while it is the last name.
//
//   KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
//   KSString* port = defaults->stringForKey(ks::str<"Port">());   // from "-Port 8080"
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSData;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSString;

struct KSUserDefaults : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The shared instance, made on first use with the standard search list:
    // arguments, application, global, language, registration.
    Self* standardUserDefaults() { return ks::send<Self*>(this, ks::sel<"standardUserDefaults">()); }
    void setStandardUserDefaults(KSUserDefaults* defaults) {
      ks::send<void>(this, ks::sel<"setStandardUserDefaults:">(), defaults);
    }
    void resetStandardUserDefaults() { ks::send<void>(this, ks::sel<"resetStandardUserDefaults">()); }
    // The command-line arguments not taken as defaults, the program path
    // first; nil before any instance was initialised.
    KSArray* nonUserDefaultsArguments() { return ks::send<KSArray*>(this, ks::sel<"nonUserDefaultsArguments">()); }
  };
  KS_CLASS_FACE(KSUserDefaults)

  id _dlplf;                // the persistent store; owned
  KSArray* _search;         // the search list; owned, nil until set
  KSMutableDictionary* _temp;  // volatile domains by name; owned
  KSDictionary* _dictRep;   // merged search list: mutable after a rebuild, immutable once frozen; owned
  KSString* _reserved;      // the application domain name; owned

  // The user is not used: every instance works on the current user's store.
  KSUserDefaults* initWithUser(KSString* user) {
    return ks::send<KSUserDefaults*>(this, ks::sel<"initWithUser:">(), user);
  }

  id objectForKey(KSString* key) { return ks::send<id>(this, ks::sel<"objectForKey:">(), key); }
  void setObject_forKey(id object, KSString* key) { ks::send<void>(this, ks::sel<"setObject:forKey:">(), object, key); }
  void removeObjectForKey(KSString* key) { ks::send<void>(this, ks::sel<"removeObjectForKey:">(), key); }
  id objectForKey_inDomain(KSString* key, KSString* domain) {
    return ks::send<id>(this, ks::sel<"objectForKey:inDomain:">(), key, domain);
  }
  void setObject_forKey_inDomain(id object, KSString* key, KSString* domain) {
    ks::send<void>(this, ks::sel<"setObject:forKey:inDomain:">(), object, key, domain);
  }
  void removeObjectForKey_inDomain(KSString* key, KSString* domain) {
    ks::send<void>(this, ks::sel<"removeObjectForKey:inDomain:">(), key, domain);
  }

  KSString* stringForKey(KSString* key) { return ks::send<KSString*>(this, ks::sel<"stringForKey:">(), key); }
  KSArray* arrayForKey(KSString* key) { return ks::send<KSArray*>(this, ks::sel<"arrayForKey:">(), key); }
  KSDictionary* dictionaryForKey(KSString* key) {
    return ks::send<KSDictionary*>(this, ks::sel<"dictionaryForKey:">(), key);
  }
  KSData* dataForKey(KSString* key) { return ks::send<KSData*>(this, ks::sel<"dataForKey:">(), key); }
  KSArray* stringArrayForKey(KSString* key) { return ks::send<KSArray*>(this, ks::sel<"stringArrayForKey:">(), key); }
  int integerForKey(KSString* key) { return ks::send<int>(this, ks::sel<"integerForKey:">(), key); }
  long longForKey(KSString* key) { return ks::send<long>(this, ks::sel<"longForKey:">(), key); }
  float floatForKey(KSString* key) { return ks::send<float>(this, ks::sel<"floatForKey:">(), key); }
  double doubleForKey(KSString* key) { return ks::send<double>(this, ks::sel<"doubleForKey:">(), key); }
  BOOL boolForKey(KSString* key) { return ks::send<BOOL>(this, ks::sel<"boolForKey:">(), key); }
  void setInteger_forKey(int value, KSString* key) { ks::send<void>(this, ks::sel<"setInteger:forKey:">(), value, key); }
  void setLong_forKey(long value, KSString* key) { ks::send<void>(this, ks::sel<"setLong:forKey:">(), value, key); }
  void setFloat_forKey(float value, KSString* key) { ks::send<void>(this, ks::sel<"setFloat:forKey:">(), value, key); }
  void setDouble_forKey(double value, KSString* key) {
    ks::send<void>(this, ks::sel<"setDouble:forKey:">(), value, key);
  }
  void setBool_forKey(BOOL value, KSString* key) { ks::send<void>(this, ks::sel<"setBool:forKey:">(), value, key); }

  // The merged dictionary of the search list, frozen; valid until the next change.
  KSDictionary* dictionaryRepresentation() {
    return ks::send<KSDictionary*>(this, ks::sel<"dictionaryRepresentation">());
  }
  KSArray* searchList() { return ks::send<KSArray*>(this, ks::sel<"searchList">()); }
  void setSearchList(KSArray* names) { ks::send<void>(this, ks::sel<"setSearchList:">(), names); }
  void registerDefaults(KSDictionary* defaults) { ks::send<void>(this, ks::sel<"registerDefaults:">(), defaults); }

  KSArray* volatileDomainNames() { return ks::send<KSArray*>(this, ks::sel<"volatileDomainNames">()); }
  KSDictionary* volatileDomainForName(KSString* name) {
    return ks::send<KSDictionary*>(this, ks::sel<"volatileDomainForName:">(), name);
  }
  void setVolatileDomain_forName(KSDictionary* domain, KSString* name) {
    ks::send<void>(this, ks::sel<"setVolatileDomain:forName:">(), domain, name);
  }
  void removeVolatileDomainForName(KSString* name) {
    ks::send<void>(this, ks::sel<"removeVolatileDomainForName:">(), name);
  }
  KSArray* persistentDomainNames() { return ks::send<KSArray*>(this, ks::sel<"persistentDomainNames">()); }
  KSDictionary* persistentDomainForName(KSString* name) {
    return ks::send<KSDictionary*>(this, ks::sel<"persistentDomainForName:">(), name);
  }
  void setPersistentDomain_forName(KSDictionary* domain, KSString* name) {
    ks::send<void>(this, ks::sel<"setPersistentDomain:forName:">(), domain, name);
  }
  void removePersistentDomainForName(KSString* name) {
    ks::send<void>(this, ks::sel<"removePersistentDomainForName:">(), name);
  }
  BOOL synchronize() { return ks::send<BOOL>(this, ks::sel<"synchronize">()); }
};

extern "C" {
// The domain names; each string's text is its own name.
extern KSString* const KSArgumentDomain;
extern KSString* const KSRegistrationDomain;
extern KSString* const KSGlobalDomain;
// Posted through the default center, object the defaults, after a change
// that touches a domain of the search list.
extern KSString* const KSUserDefaultsDidChangeNotification;

// The user's private directory: ".Corliss" in the home directory of user
// (nil: the current user); nil without a home directory. With create, a
// missing directory is made (mode 0755, owned by the user); the path is
// answered whether or not that succeeded.
KSString* KSCorlissDirectoryForUser(KSString* user, BOOL create);
}

namespace ks::defaults {

// Splits a command line (the program path first) into key/value pairs of
// the argument domain, appended to pairs in order, and the arguments not
// taken as defaults, appended to others. Raises the parser's exception for
// a value that looks like a property list and does not parse.
void parseArguments(KSArray* arguments, KSMutableArray* pairs, KSMutableArray* others);

// Whether object is a property list: a string, a data object, or an array
// or dictionary whose elements, keys and values all are, to any depth.
bool isPropertyList(id object);

}  // namespace ks::defaults
