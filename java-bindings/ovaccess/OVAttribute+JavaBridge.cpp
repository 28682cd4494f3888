// The category JavaBridge of OVAttribute: archiving by class methods that a
// generated row of the Java class can send, since Java has no object of
// the archived class to send them to.
#include "keelson/collections/KSData.h"
#include "ovaccess/model/OVAttribute.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt_send.h"

namespace {

id objectOfClassWithArchiveData(id, SEL, Class cls, KSData* data) {
  return ks::send<id>(ks::classAsObject(cls), ks::sel<"objectWithArchiveData:">(), data);
}

id archiveDataForObject(id, SEL, id object) { return ks::send<id>(object, ks::sel<"archiveData">()); }

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, JavaBridge, {},
                     {ks::method<objectOfClassWithArchiveData>("objectOfClass:withArchiveData:"),
                      ks::method<archiveDataForObject>("archiveDataForObject:")});
