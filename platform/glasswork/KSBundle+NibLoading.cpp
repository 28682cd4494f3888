// The loader of interface files, the class methods
// loadNibFile:externalNameTable:withZone: and loadNibNamed:owner: of
// KSBundle. The road of one load, in order: read, decode (loaded classes
// only), resolve placeholders and instantiate, check every connector,
// connect, wake, keep the top-level objects, show the visible windows.
// Every step that can fail comes before the first connection.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSNibConnector.h"
#include "platform/glasswork/KSNibContents.h"
#include "platform/glasswork/KSNibLoading.h"
#include "platform/glasswork/KSWindow.h"
#include "platform/glasswork/KSWindowTemplate.h"

namespace {

using ks::sel;

// The class a file named and the loaded classes lack, for the message.
thread_local std::string refusedClass;

BOOL loadedClassesOnly(const char* name) {
  if (obrt_getClass(name)) return YES;
  refusedClass = name;
  return NO;
}

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

struct LoadFailure {
  std::string why;
};

[[noreturn]] void fail(const std::string& why) { throw LoadFailure{why}; }

std::string text(KSString* s) { return s ? s->cString() : "(nil)"; }

class Load {
 public:
  Load(KSDictionary* table, KSZone* zone) : table_(table), zone_(zone) {}
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;
  ~Load() { KSRelease(unarchiver_); }

  void run(KSData* data) {
    decode(data);
    resolveAll();
    for (id c : connectors_)
      if (answers(c, sel<"_connectionProblem">()))
        if (KSString* why = ks::send<KSString*>(c, sel<"_connectionProblem">())) fail(text(why));
    for (id c : connectors_) ks::send<void>(c, sel<"establishConnection">());
    wake();
    keepAndShow();
  }

 private:
  KSDictionary* table_;
  KSZone* zone_;
  KSUnarchiver* unarchiver_ = nil;
  KSNibContents* contents_ = nil;
  std::vector<id> connectors_;
  std::unordered_map<id, id> replaced_;

  void decode(KSData* data) {
    unarchiver_ = KSUnarchiver::class_()->alloc()->initForReadingWithData(data);
    if (!unarchiver_) fail("not a typed-stream archive");
    unarchiver_->setClassFilter(loadedClassesOnly);
    if (zone_) unarchiver_->setObjectZone(zone_);
    refusedClass.clear();
    id root = nil;
    KS_DURING
      root = unarchiver_->decodeObject();
    KS_HANDLER
      if (!refusedClass.empty()) fail("unknown class " + refusedClass);
      fail(text(localException->reason()));
    KS_ENDHANDLER
    contents_ = ks::asIfInstance<KSNibContents>(root);
    if (!contents_) fail("the archive holds no interface (KSNibContents)");
    for (uint32_t i = 0, n = contents_->_connectors->count(); i < n; i++)
      connectors_.push_back(contents_->_connectors->objectAtIndex(i));
  }

  // The object that takes o's place: a placeholder's object from the table,
  // an instantiated object's answer, else o itself. Asked once per object.
  id resolve(id o) {
    if (!o) return o;
    auto found = replaced_.find(o);
    if (found != replaced_.end()) return found->second;
    id r = o;
    if (KSNibPlaceholder* p = ks::asIfInstance<KSNibPlaceholder>(o)) {
      r = table_ ? table_->objectForKey(p->_name) : nil;
      if (!r) fail("no external object named " + text(p->_name));
    } else if (answers(o, sel<"nibInstantiate">())) {
      KS_DURING
        r = ks::send<id>(o, sel<"nibInstantiate">());
      KS_HANDLER
        fail(text(localException->reason()));
      KS_ENDHANDLER
      if (!r) fail(std::string(ks::rootFace(o)->isa->name) + " made no object");
    }
    replaced_[o] = r;
    return r;
  }

  void resolveAll() {
    for (uint32_t i = 0, n = contents_->_objects->count(); i < n; i++) resolve(contents_->_objects->objectAtIndex(i));
    for (id c : connectors_) {
      id ends[2] = {answers(c, sel<"source">()) ? ks::send<id>(c, sel<"source">()) : nil,
                    answers(c, sel<"destination">()) ? ks::send<id>(c, sel<"destination">()) : nil};
      for (id end : ends) {
        id r = resolve(end);
        if (r != end && answers(c, sel<"replaceObject:withObject:">()))
          ks::send<void>(c, sel<"replaceObject:withObject:">(), end, r);
      }
    }
  }

  void wake() {
    std::vector<id> woken;
    std::unordered_set<id> seen;
    auto add = [&](id o) {
      auto found = replaced_.find(o);
      if (found != replaced_.end()) o = found->second;
      if (o && seen.insert(o).second && answers(o, sel<"awakeFromNib">())) woken.push_back(o);
    };
    for (uint32_t i = 0; i < unarchiver_->unarchivedCount; i++) add(unarchiver_->unarchived[i]);
    for (auto& [original, replacement] : replaced_) add(replacement);
    if (table_) {
      KSArray* values = table_->allValues();
      for (uint32_t i = 0, n = values->count(); i < n; i++) add(values->objectAtIndex(i));
    }
    for (id o : woken) ks::send<void>(o, sel<"awakeFromNib">());
  }

  void keepAndShow() {
    auto* kept = table_ ? ks::asIfInstance<KSMutableArray>(table_->objectForKey(KSNibTopLevelObjects)) : nil;
    for (uint32_t i = 0, n = contents_->_objects->count(); i < n; i++) {
      id original = contents_->_objects->objectAtIndex(i);
      id object = resolve(original);
      if (kept)
        kept->addObject(object);
      else
        KSRetain(object);  // kept for good: nobody was given it
      auto* tmpl = ks::asIfInstance<KSWindowTemplate>(original);
      if (tmpl && tmpl->_visibleAtLoad) ks::as<KSWindow>(object)->orderFront(nil);
    }
  }
};

BOOL loadNibFileMethod(Class, SEL, KSString* path, KSDictionary* table, KSZone* zone) {
  return gw::loadNibFile(path, table, zone, nullptr);
}

BOOL loadNibNamedMethod(Class, SEL, KSString* name, id owner) { return gw::loadNibNamed(name, owner); }

KSString* localizedFirst(KSBundle* bundle, KSString* name) {
  if (!bundle) return nil;
  id listed = ks::send<id>(ks::send<id>(obrt_getClass("KSUserDefaults"), sel<"standardUserDefaults">()),
                           sel<"objectForKey:">(), ks::str<"KSLanguages">());
  if (KSArray* languages = ks::asIfInstance<KSArray>(listed))
    for (uint32_t i = 0, n = languages->count(); i < n; i++) {
      KSString* language = ks::asIfInstance<KSString>(languages->objectAtIndex(i));
      if (!language) continue;
      KSString* directory = language->stringByAppendingPathExtension(ks::str<"lproj">());
      if (KSString* path = bundle->pathForResource_ofType_inDirectory(name, ks::str<"nib">(), directory)) return path;
    }
  return bundle->pathForResource_ofType(name, ks::str<"nib">());
}

}  // namespace

namespace gw {

BOOL loadNibData(KSData* data, KSDictionary* table, KSZone* zone, std::string* why) {
  ks::AutoreleasePool pool;
  std::string cause;
  try {
    Load load(table, zone);
    KS_DURING
      load.run(data);
    KS_HANDLER
      cause = text(localException->reason());
    KS_ENDHANDLER
  } catch (const LoadFailure& failure) {
    cause = failure.why;
  }
  if (cause.empty()) return YES;
  if (why) *why = cause;
  return NO;
}

BOOL loadNibFile(KSString* path, KSDictionary* table, KSZone* zone, std::string* why) {
  ks::AutoreleasePool pool;
  std::string cause;
  KSData* data = path ? KSData::class_()->dataWithContentsOfFile(path) : nil;
  if (!data)
    cause = "cannot be read";
  else if (loadNibData(data, table, zone, &cause))
    return YES;
  KSLog(ks::str<"Cannot load interface file %@: %s">(), path, cause.c_str());
  if (why) *why = cause;
  return NO;
}

KSString* pathForNibInBundle(KSBundle* bundle, KSString* name) { return localizedFirst(bundle, name); }

BOOL loadNibNamed(KSString* name, id owner) {
  KSString* path = pathForNibNamed(name, owner);
  if (!path) {
    KSLog(ks::str<"Cannot load interface file %@: not found">(), name);
    return NO;
  }
  KSDictionary* table = KSDictionary::class_()->dictionaryWithObjectsAndKeys(owner, KSNibOwner);
  return loadNibFile(path, table, nullptr, nullptr);
}

KSString* pathForNibNamed(KSString* name, id owner) {
  if (!name) return nil;
  KSBundle* own = owner ? KSBundle::class_()->bundleForClass(ks::rootFace(owner)->isa) : nil;
  KSBundle* main = KSBundle::class_()->mainBundle();
  if (KSString* path = localizedFirst(own, name)) return path;
  return own == main ? nil : localizedFirst(main, name);
}

}  // namespace gw

KS_REGISTER_CATEGORY(KSBundle, NibLoading, {},
                     {
                         ks::method<loadNibFileMethod>("loadNibFile:externalNameTable:withZone:"),
                         ks::method<loadNibNamedMethod>("loadNibNamed:owner:"),
                     });
