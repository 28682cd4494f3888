// The registry store of the user defaults. Domains are subkeys of the
// master key and defaults are REG_SZ values whose name and data are text
// property-list forms in UTF-8, so every character reads back unchanged.
// A whole domain is replaced in one change of the store, so a crash leaves
// the old domain or the new one; a value that does not parse is logged and
// skipped, so one corrupt value cannot hide the rest of the defaults.
#include "keelson/os/KSWindowsRegistryManager.h"

#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

extern "C" {
int __KSConvertOldDefaults = 0;
}

namespace {

using ks::sel;
namespace reg = registry;

constexpr uint32_t kStackBuffer = 1024;
constexpr const char* kFormerPath = "Software\\Tarvo\\UserDefaults";

// A buffer on the stack up to kStackBuffer bytes, else on the heap.
class Buffer {
 public:
  explicit Buffer(uint32_t size) : heap_(size > kStackBuffer ? size : 0) {}
  char* data() { return heap_.empty() ? stack_ : heap_.data(); }

 private:
  char stack_[kStackBuffer];
  std::vector<char> heap_;
};

// A string as the text property-list reader takes it back (quoted when it
// must be); anything else as its description, which is its text form.
std::string textForm(id object) {
  KSObject* face = ks::rootFace(object);
  KSString* text = face->isKindOfClass(KSString::class_()) ? ks::as<KSString>(object)->_stringRepresentation()
                                                           : face->description();
  return text ? text->UTF8String() : "";
}

// The object a stored text stands for; nil, with *failed set, when the
// text is not UTF-8 or does not parse.
id parseText(const char* bytes, uint32_t length, bool* failed) {
  *failed = false;
  KSString* text = KSString::class_()->alloc()->initWithBytes_length_encoding(bytes, length, KSUTF8StringEncoding);
  if (!text) {
    *failed = true;
    return nil;
  }
  text->autorelease();
  id value = nil;
  KS_DURING
    value = text->propertyList();
  KS_HANDLER
    *failed = true;
  KS_ENDHANDLER
  return value;
}

// The length of a stored text: up to its terminating zero, if any.
uint32_t textLength(const char* bytes, uint32_t size) { return uint32_t(strnlen(bytes, size)); }

bool usableDomainName(KSString* name) { return name && name->length() != 0; }

// The domain's subkey, or null; a failure other than a missing subkey is
// logged when log is set.
reg::Key openDomain(KSWindowsRegistryManager* self, SEL cmd, KSString* name, bool log) {
  if (!usableDomainName(name)) return nullptr;
  reg::Key key = nullptr;
  uint32_t status = reg::openKey(self->_masterKey, name->UTF8String(), &key);
  if (status == reg::success) return key;
  if (log && status != reg::notFound)
    ks::log("%@: cannot open domain <%@>; %d", _KSMethodExceptionProem(self, cmd), name, int(status));
  return nullptr;
}

// Removes the domain's subkey; with create, makes it anew and answers it.
reg::Key cleanDomain(KSWindowsRegistryManager* self, SEL cmd, KSString* name, bool create) {
  if (!usableDomainName(name)) return nullptr;
  uint32_t status = reg::deleteKey(self->_masterKey, name->UTF8String());
  if (status != reg::success && status != reg::notFound)
    ks::log("%@: cannot remove domain <%@>; %d", _KSMethodExceptionProem(self, cmd), name, int(status));
  if (!create) return nullptr;
  reg::Key key = nullptr;
  status = reg::createKey(self->_masterKey, name->UTF8String(), "", &key);
  if (status == reg::success) return key;
  ks::log("%@: cannot create domain <%@>; %d", _KSMethodExceptionProem(self, cmd), name, int(status));
  return nullptr;
}

uint32_t writeValue(reg::Key key, id name, id value) {
  std::string data = textForm(value);
  return reg::setValue(key, textForm(name), reg::REG_SZ, data.c_str(), uint32_t(data.size() + 1));
}

void logWriteFailure(id self, SEL cmd, id key, id value, KSString* domain, uint32_t status) {
  ks::log("%@: cannot write default <%@> value <%@> to domain <%@>; %d", _KSMethodExceptionProem(self, cmd), key,
          value, domain, int(status));
}

void convertOldDefaults(KSWindowsRegistryManager* self);

id initWithPath(KSWindowsRegistryManager* self, SEL cmd, KSString* path) {
  self = ks::sendSuper<KSWindowsRegistryManager*>(&KSWindowsRegistryManager::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  const char* cPath = path ? path->UTF8String() : "";
  bool createdNow = false;
  uint32_t status;
  if (path && path->isEqualToString(ks::str<KS_USER_DEFAULTS_REGISTRY_PATH>())) {
    status = reg::openKey(reg::HKEY_CURRENT_USER, cPath, &self->_masterKey);
    if (status != reg::success)
      status = reg::createKey(reg::HKEY_CURRENT_USER, cPath, "User Defaults", &self->_masterKey, &createdNow);
  } else {
    status = reg::createKey(reg::HKEY_CURRENT_USER, cPath, "User Defaults", &self->_masterKey);
  }
  if (status == reg::success) status = reg::setValue(self->_masterKey, "Version", reg::REG_SZ, "1", 2);
  if (status != reg::success) {
    ks::log("%@: cannot open master registry key <%@> (%s); %d", _KSMethodExceptionProem(self, cmd), path, cPath,
            int(status));
    self->dealloc();
    return nil;
  }
  self->_masterKeyPath = ks::as<KSString>(ks::rootFace(path)->copy());
  if (__KSConvertOldDefaults && createdNow) convertOldDefaults(self);
  return self;
}

void dealloc(KSWindowsRegistryManager* self, SEL) {
  KSRelease(self->_masterKeyPath);
  if (self->_masterKey) reg::closeKey(self->_masterKey);
  ks::sendSuper<void>(&KSWindowsRegistryManager::_obrt_class, self, sel<"dealloc">());
}

id objectForKey(KSWindowsRegistryManager* self, SEL cmd, id key, KSString* domain) {
  reg::Key subkey = openDomain(self, cmd, domain, true);
  if (!subkey) return nil;
  std::string name = textForm(key);
  uint32_t type = 0, size = 0;
  id value = nil;
  if (reg::queryValue(subkey, name, &type, nullptr, &size) == reg::success) {
    Buffer buffer(size + 1);
    uint32_t status = reg::queryValue(subkey, name, &type, buffer.data(), &size);
    if (status == reg::success) {
      bool failed = false;
      value = parseText(buffer.data(), textLength(buffer.data(), size), &failed);
      if (failed)
        ks::log("%@: cannot parse default <%@> in domain <%@>; skipped", _KSMethodExceptionProem(self, cmd), key,
                domain);
    } else if (status == reg::moreData) {
      ks::log("%@: did not read full value (%s; %d) name (%@); %d", _KSMethodExceptionProem(self, cmd), "",
              int(size), key, int(status));
    }
  }
  reg::closeKey(subkey);
  return value;
}

void setObject(KSWindowsRegistryManager* self, SEL cmd, id object, id key, KSString* domain) {
  reg::Key subkey = openDomain(self, cmd, domain, true);
  if (!subkey) return;
  uint32_t status = writeValue(subkey, key, object);
  if (status != reg::success) logWriteFailure(self, cmd, key, object, domain, status);
  reg::closeKey(subkey);
}

void removeObject(KSWindowsRegistryManager* self, SEL cmd, id key, KSString* domain) {
  reg::Key subkey = openDomain(self, cmd, domain, true);
  if (!subkey) return;
  uint32_t status = reg::deleteValue(subkey, textForm(key));
  if (status != reg::success && status != reg::notFound)
    ks::log("%@: cannot remove default <%@> from domain <%@>; %d", _KSMethodExceptionProem(self, cmd), key, domain,
            int(status));
  reg::closeKey(subkey);
}

id allDomains(KSWindowsRegistryManager* self, SEL cmd) {
  KSMutableArray* names = KSMutableArray::class_()->array();
  reg::KeyInfo info;
  uint32_t status = reg::queryKeyInfo(self->_masterKey, &info);
  if (status != reg::success) {
    ks::log("%@: cannot query master key info; %d", _KSMethodExceptionProem(self, cmd), int(status));
    return names;
  }
  Buffer buffer(info.longestSubkeyName + 1);
  for (uint32_t i = 0; i < info.subkeyCount; i++) {
    uint32_t size = info.longestSubkeyName + 1;
    if (reg::enumerateKey(self->_masterKey, i, buffer.data(), &size) != reg::success) continue;
    names->addObject(KSString::class_()->alloc()->initWithBytes_length_encoding(buffer.data(), size,
                                                                                 KSUTF8StringEncoding)->autorelease());
  }
  return names;
}

BOOL domainExists(KSWindowsRegistryManager* self, SEL cmd, KSString* domain) {
  reg::Key subkey = openDomain(self, cmd, domain, false);
  if (subkey) reg::closeKey(subkey);
  return subkey != nullptr;
}

id dictionaryForDomain(KSWindowsRegistryManager* self, SEL cmd, KSString* domain) {
  reg::Key subkey = openDomain(self, cmd, domain, true);
  if (!subkey) return nil;
  reg::KeyInfo info;
  uint32_t status = reg::queryKeyInfo(subkey, &info);
  if (status != reg::success) {
    ks::log("%@: cannot query key info for domain <%@>; %d", _KSMethodExceptionProem(self, cmd), domain, int(status));
    reg::closeKey(subkey);
    return nil;
  }
  KSMutableDictionary* result = KSMutableDictionary::class_()->alloc()->initWithCapacity(info.valueCount);
  Buffer name(info.longestValueName + 1), data(info.longestValueData + 1);
  {
    ks::AutoreleasePool pool;
    for (uint32_t index = 0;; index++) {
      uint32_t nameSize = info.longestValueName + 1, dataSize = info.longestValueData + 1, type = 0;
      status = reg::enumerateValue(subkey, index, name.data(), &nameSize, &type, data.data(), &dataSize);
      if (status == reg::noMoreItems) break;
      if (status == reg::moreData) {
        ks::log("%@: did not read full value (%s; %d) name (%s; %d) at index %d; maxValueSize (%d) "
                "maxValueNameSize (%d); %d",
                _KSMethodExceptionProem(self, cmd), "", int(dataSize), "", int(nameSize), int(index),
                int(info.longestValueData), int(info.longestValueName), int(status));
        continue;
      }
      if (status != reg::success) {
        // Every later index would fail alike (the key is gone or the hive
        // unreadable): the walk ends here instead of never.
        ks::log("%@: cannot read value at index %d; %d", _KSMethodExceptionProem(self, cmd), int(index), int(status));
        break;
      }
      bool nameFailed = false, valueFailed = false;
      id key = parseText(name.data(), nameSize, &nameFailed);
      id value = parseText(data.data(), textLength(data.data(), dataSize), &valueFailed);
      if (nameFailed || valueFailed || !key || !value) {
        ks::log("%@: cannot parse default <%@> in domain <%@>; skipped", _KSMethodExceptionProem(self, cmd),
                KSString::class_()->alloc()->initWithBytes_length_encoding(name.data(), nameSize,
                                                                           KSUTF8StringEncoding)->autorelease(),
                domain);
        continue;
      }
      result->setObject_forKey(value, key);
    }
  }
  reg::closeKey(subkey);
  return result->autorelease();
}

// The new contents go in as one change of the store: the old values, or
// the new ones, never an emptied or half-written domain.
void setDictionary(KSWindowsRegistryManager* self, SEL cmd, KSDictionary* dictionary, KSString* domain) {
  if (!usableDomainName(domain)) return;
  reg::Key subkey = nullptr;
  uint32_t status = reg::createKey(self->_masterKey, domain->UTF8String(), "", &subkey);
  if (status != reg::success) {
    ks::log("%@: cannot create domain <%@>; %d", _KSMethodExceptionProem(self, cmd), domain, int(status));
    return;
  }
  std::vector<reg::Value> values;
  {
    ks::AutoreleasePool pool;
    KSEnumerator* keys = dictionary->keyEnumerator();
    while (id key = keys->nextObject()) {
      std::string data = textForm(dictionary->objectForKey(key));
      data.push_back('\0');
      values.push_back(reg::Value{textForm(key), reg::REG_SZ, data});
    }
  }
  status = reg::replaceValues(subkey, values);
  if (status != reg::success)
    ks::log("%@: cannot write defaults to domain <%@>; %d", _KSMethodExceptionProem(self, cmd), domain, int(status));
  reg::closeKey(subkey);
}

void removeDomain(KSWindowsRegistryManager* self, SEL cmd, KSString* domain) { cleanDomain(self, cmd, domain, false); }

BOOL synchronize(KSWindowsRegistryManager*, SEL) { return YES; }

// Copies each domain of the former key under the new one, value by value;
// a value that was copied leaves the former domain, and a former domain
// whose every value was copied is removed.
void convertOldDefaults(KSWindowsRegistryManager* self) {
  SEL cmd = sel<"removeDomain:">();
  KSWindowsRegistryManager* former =
      KSWindowsRegistryManager::class_()->alloc()->initWithPath(ks::str<"Software\\Tarvo\\UserDefaults">());
  if (!former) return;
  {
    ks::AutoreleasePool pool;
    ks::log("Converting %s to %s", kFormerPath, KS_USER_DEFAULTS_REGISTRY_PATH);
    KSArray* domains = ks::as<KSArray>(allDomains(former, cmd));
    for (uint32_t i = 0; i < domains->count(); i++) {
      KSString* domain = ks::as<KSString>(domains->objectAtIndex(i));
      KSMutableDictionary* entries = ks::as<KSMutableDictionary>(dictionaryForDomain(former, cmd, domain));
      reg::Key subkey = cleanDomain(self, cmd, domain, true);
      if (!subkey) continue;
      bool complete = true;
      KSArray* keys = entries->allKeys();
      for (uint32_t k = 0; k < keys->count(); k++) {
        id key = keys->objectAtIndex(k);
        id value = entries->objectForKey(key);
        uint32_t status = writeValue(subkey, key, value);
        if (status == reg::success) {
          removeObject(former, cmd, key, domain);
        } else {
          logWriteFailure(self, cmd, key, value, domain, status);
          complete = false;
        }
      }
      if (complete) cleanDomain(former, cmd, domain, false);
      reg::closeKey(subkey);
    }
  }
  former->release();
}

}  // namespace

KS_CLASS_DEFINITION(KSWindowsRegistryManager, KSObject);
KS_REGISTER_CLASS(KSWindowsRegistryManager,
                  {
                      ks::method<initWithPath>("initWithPath:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<objectForKey>("objectForKey:domain:"),
                      ks::method<setObject>("setObject:forKey:domain:"),
                      ks::method<removeObject>("removeObjectForKey:domain:"),
                      ks::method<allDomains>("allDomains"),
                      ks::method<domainExists>("domainExists:"),
                      ks::method<dictionaryForDomain>("dictionaryForDomain:"),
                      ks::method<setDictionary>("setDictionary:forDomain:"),
                      ks::method<removeDomain>("removeDomain:"),
                      ks::method<synchronize>("synchronize"),
                  },
                  {},
                  {
                      ks::ivar<&KSWindowsRegistryManager::_masterKey>("_masterKey"),
                      ks::ivar<&KSWindowsRegistryManager::_masterKeyPath>("_masterKeyPath"),
                  });
