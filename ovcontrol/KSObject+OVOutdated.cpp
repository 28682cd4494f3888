// The outdated class-side flush of KSObject and the once-only log line every
// outdated operation of the control layer writes. A flag, once set, stays
// set: each operation logs at most one line per process.
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVOutdated.h"

void _OVLogOutdatedOnce(bool* once, Class cls, SEL sel, KSString* text) {
  if (__atomic_exchange_n(once, true, __ATOMIC_ACQ_REL)) return;
  ks::log("*** [%@ %s] is deprecated OVF API. %@", ks::classAsObject(cls), sel_getName(sel), text);
}

namespace {

bool flushLogged = false;

void flushClassKeyBindings(Class self, SEL _cmd) {
  _OVLogOutdatedOnce(&flushLogged, self, _cmd,
                     ks::str<"There is now no difference between calling flushClassKeyBindings and "
                             "flushAllKeyBindings. Use [KSObject flushAllKeyBindings] instead.">());
  ks::asClass<KSObject>(self)->flushAllKeyBindings();
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVOutdated, {}, {ks::method<flushClassKeyBindings>("flushClassKeyBindings")});
