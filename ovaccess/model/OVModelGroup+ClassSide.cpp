// The model group's class side: the class delegate (not retained), the
// default group (retained) and the global group (retained, made once from the
// model directories of the loaded bundles). All three are read and written
// under the lazy-loading lock, so threads that first ask together build the
// global group once, and the default group answered to a caller is retained
// for it before another thread can replace and release it.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/collections/KSSet.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVOutdated.h"

namespace {

using ks::sel;
using ks::str;

id classDelegateHeld = nullptr;          // not retained
OVModelGroup* defaultGroupHeld = nullptr;  // retained
OVModelGroup* globalGroupHeld = nullptr;   // retained; never replaced once made
bool setDelegateLogged = false;
bool delegateLogged = false;

void initialize(Class self, SEL) {
  if (self != OVModelGroup::class_()) return;
  // The model class makes the lazy-loading lock at the multithreaded switch;
  // it must be listening before a second thread asks for the default group.
  ks::send<id>(ks::classAsObject(OVModel::class_()), sel<"self">());
}

void setClassDelegate(Class, SEL, id delegate) {
  ov::HeldLazyLoadingLock hold;
  classDelegateHeld = delegate;
}

id classDelegate(Class, SEL) {
  ov::HeldLazyLoadingLock hold;
  return classDelegateHeld;
}

OVModelGroup* modelGroupForLoadedBundles(Class self, SEL) {
  auto bundles = KSBundle::class_();
  bundles->bundleForClass(self);
  KSArray* loaded = bundles->loadedBundles();
  if (loaded->count() > 20) loaded = KSSet::class_()->setWithArray(loaded)->allObjects();
  KSMutableSet* paths = KSMutableSet::class_()->set();
  for (uint32_t i = loaded->count(); i > 0; i--)
    paths->addObjectsFromArray(
        ks::as<KSBundle>(loaded->objectAtIndex(i - 1))->pathsForResourcesOfType_inDirectory(str<"ovmodeld">(), nullptr));
  OVModelGroup* group = ks::asClass<OVModelGroup>(self)->alloc()->init()->autorelease();
  KSArray* found = paths->allObjects();
  for (uint32_t i = 0; i < found->count(); i++)
    group->addModel(OVModel::class_()->alloc()->initWithContentsOfFile(ks::as<KSString>(found->objectAtIndex(i)))->autorelease());
  return group;
}

// Built under the lock: a second thread waits for the first one's group
// instead of reading every model again.
OVModelGroup* globalModelGroup(Class self, SEL) {
  ov::HeldLazyLoadingLock hold;
  if (!globalGroupHeld) globalGroupHeld = ks::asClass<OVModelGroup>(self)->modelGroupForLoadedBundles()->retain();
  return globalGroupHeld;
}

OVModelGroup* defaultGroup(Class self, SEL) {
  // The delegate is asked outside the lock: it may take locks of its own.
  id delegate = ks::asClass<OVModelGroup>(self)->classDelegate();
  if (delegate && ks::rootFace(delegate)->respondsToSelector(sel<"defaultModelGroup">()))
    if (id group = ks::send<id>(delegate, sel<"defaultModelGroup">())) return ks::as<OVModelGroup>(group);
  ov::HeldLazyLoadingLock hold;
  if (!defaultGroupHeld) defaultGroupHeld = ks::asClass<OVModelGroup>(self)->globalModelGroup()->retain();
  return defaultGroupHeld->retain()->autorelease();
}

void setDefaultGroup(Class, SEL, OVModelGroup* group) {
  OVModelGroup* old;
  {
    ov::HeldLazyLoadingLock hold;
    old = defaultGroupHeld;
    defaultGroupHeld = group->retain();
  }
  old->release();
}

void setDelegate(Class self, SEL _cmd, id delegate) {
  _OVLogOutdatedOnce(&setDelegateLogged, self, _cmd,
                     str<"Convert your code to use [OVModelGroup setClassDelegate:] instead.">());
  ks::asClass<OVModelGroup>(self)->setClassDelegate(delegate);
}

id delegate(Class self, SEL _cmd) {
  _OVLogOutdatedOnce(&delegateLogged, self, _cmd, str<"Convert your code to use [OVModelGroup classDelegate] instead.">());
  return ks::asClass<OVModelGroup>(self)->classDelegate();
}

}  // namespace

KS_REGISTER_CATEGORY(OVModelGroup, ClassSide, {},
                     {
                         ks::method<initialize>("initialize"),
                         ks::method<setClassDelegate>("setClassDelegate:"),
                         ks::method<classDelegate>("classDelegate"),
                         ks::method<defaultGroup>("defaultGroup"),
                         ks::method<setDefaultGroup>("setDefaultGroup:"),
                         ks::method<globalModelGroup>("globalModelGroup"),
                         ks::method<modelGroupForLoadedBundles>("modelGroupForLoadedBundles"),
                         ks::method<setDelegate>("setDelegate:"),
                         ks::method<delegate>("delegate"),
                     });
