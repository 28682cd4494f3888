// The methods of OVGlobalID shared by the whole family: copying answers the
// receiver, and a port coder sends a global ID by copy unless it asks for a
// reference. The abstract class's equality and hash answer NO and 0.
#include "ovcontrol/OVGlobalID.h"

#include <unistd.h>

#include "runtime/obrt.h"

extern "C" int _OVProcessID(void) { return static_cast<int>(getpid()); }

namespace {

using ks::sel;

BOOL no(OVGlobalID*, SEL) { return NO; }
BOOL isEqual(OVGlobalID*, SEL, id) { return NO; }
uint32_t hash(OVGlobalID*, SEL) { return 0; }
id copy(OVGlobalID* self, SEL) { return self->retain(); }
id copyWithZone(OVGlobalID* self, SEL, KSZone*) { return self->retain(); }

// By reference, the distant-object class (when distributed objects are
// loaded) makes the proxy.
id replacementObjectForPortCoder(OVGlobalID* self, SEL, KSCoder* coder) {
  if (!ks::send<BOOL>(coder, sel<"isByref">())) return self;
  id connection = ks::send<id>(coder, sel<"connection">());
  return ks::send<id>(obrt_getClass("KSDistantObject"), sel<"proxyWithLocal:connection:">(), static_cast<id>(self),
                      connection);
}

}  // namespace

KS_CLASS_DEFINITION(OVGlobalID, KSObject);
KS_REGISTER_CLASS(OVGlobalID,
                  {ks::method<no>("isTemporary"), ks::method<isEqual>("isEqual:"), ks::method<hash>("hash"),
                   ks::method<copy>("copy"), ks::method<copyWithZone>("copyWithZone:"),
                   ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:")});
