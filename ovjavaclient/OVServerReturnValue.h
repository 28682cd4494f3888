// OVServerReturnValue, the answer to one client call: its result or the
// text of what it raised. It goes only to the client; reading one on the
// server raises.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;

struct OVServerReturnValue : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* returnValueWithResult_raise(id result, KSString* raise) {
      return ks::send<Self*>(this, ks::sel<"returnValueWithResult:raise:">(), result, raise);
    }
  };
  KS_CLASS_FACE(OVServerReturnValue)

  id _result;        // retained; nil for none
  KSString* _raise;  // nil when the call did not raise

  void setResult(id result) { ks::send<void>(this, ks::sel<"setResult:">(), result); }
  void setRaise(KSString* raise) { ks::send<void>(this, ks::sel<"setRaise:">(), raise); }
  id result() { return ks::send<id>(this, ks::sel<"result">()); }
  KSString* raise() { return ks::send<KSString*>(this, ks::sel<"raise">()); }
};
