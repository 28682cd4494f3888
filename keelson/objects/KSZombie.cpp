// Zombie classes, one per class of dead objects, made by copying the
// records of _KSZombie. The map from class to zombie class is locked: dead
// objects may come from any thread.
#include "keelson/objects/KSZombie.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSStack.h"
#include "keelson/os/KSDebugSwitches.h"

namespace {

struct ZombieTable {
  std::mutex lock;
  std::unordered_map<Class, Class> classToZombie;
};

ZombieTable& zombies() {
  static auto* table = new ZombieTable();
  return *table;
}

Class makeZombieClass(Class cls) {
  Class templateClass = _KSZombie::class_();
  auto* meta = static_cast<Class>(malloc(sizeof(obrt_class)));
  auto* zombie = static_cast<Class>(malloc(sizeof(obrt_class)));
  memcpy(meta, templateClass->isa, sizeof(obrt_class));
  memcpy(zombie, templateClass, sizeof(obrt_class));
  meta->cache = &_obrt_emptyCache;
  zombie->isa = meta;
  std::string name = std::string("KSZombie_") + cls->name;
  zombie->name = meta->name = strdup(name.c_str());
  obrt_addClass(zombie);
  return zombie;
}

// What every zombie method does: log the offence, then raise it.
[[noreturn]] void complain(id self, SEL offending, SEL own) {
  Class original = _KSClassOfZombieClass(self->isa);
  KSString* text = ks::format(
      "*** Selector '%s' sent to dealloced instance 0x%lx of class %s.\nBreak at '-[_KSZombie %s]' to debug. Stack=%@",
      sel_getName(offending), ks::pointerBits(self), original ? original->name : "?", sel_getName(own),
      KSStringFromStack(nil, nil));
  ks::log("*** %@", text);
  ks::raiseReason(KSGenericException, text);
}

void zombieMessage(id self, SEL cmd) { complain(self, cmd, cmd); }
void zombieWithSelector(id self, SEL cmd, SEL sel) { complain(self, sel, cmd); }
void zombieWithInvocation(id self, SEL cmd, id invocation) {
  complain(self, ks::send<SEL>(invocation, ks::sel<"selector">()), cmd);
}
void zombieWithObject(id self, SEL cmd, id) { complain(self, cmd, cmd); }

}  // namespace

extern "C" {

BOOL _KSMakeZombie(id object) {
  Class cls = object->isa;
  Class zombie;
  {
    ZombieTable& t = zombies();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.classToZombie.find(cls);
    zombie = it != t.classToZombie.end() ? it->second : (t.classToZombie[cls] = makeZombieClass(cls));
  }
  if (KSDeallocateZombies) return NO;
  object->isa = zombie;
  return YES;
}

Class _KSClassOfZombieClass(Class zombie) {
  ZombieTable& t = zombies();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& [cls, z] : t.classToZombie)
    if (z == zombie) return cls;
  return nil;
}

}  // extern "C"

KS_CLASS_DEFINITION(_KSZombie, KSProxy);
KS_REGISTER_CLASS(_KSZombie, {
                                 ks::method<zombieWithSelector>("methodSignatureForSelector:"),
                                 ks::method<zombieWithInvocation>("forwardInvocation:"),
                                 ks::method<zombieMessage>("retain"),
                                 ks::method<zombieMessage>("retainCount"),
                                 ks::method<zombieMessage>("release"),
                                 ks::method<zombieMessage>("autorelease"),
                                 ks::method<zombieMessage>("dealloc"),
                                 ks::method<zombieWithObject>("stringByAppendingFormat:"),
                                 ks::method<zombieWithObject>("appendFormat:"),
                             });
