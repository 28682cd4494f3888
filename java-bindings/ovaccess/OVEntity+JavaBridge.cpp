// The category JavaBridge of OVEntity: the string class's name conversions
// as class methods of the entity, and the schema-based form of a qualifier
// with the receiving entity as its root, for the generated rows of the
// Java class.
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt_send.h"

namespace {

id nameForExternalName(id, SEL, KSString* name, KSString* separator, BOOL initialCaps) {
  return ks::send<id>(ks::classAsObject(KSString::class_()), ks::sel<"nameForExternalName:separatorString:initialCaps:">(),
                      name, separator, initialCaps);
}

id externalNameForInternalName(id, SEL, KSString* name, KSString* separator, BOOL useAllCaps) {
  return ks::send<id>(ks::classAsObject(KSString::class_()),
                      ks::sel<"externalNameForInternalName:separatorString:useAllCaps:">(), name, separator,
                      useAllCaps);
}

id schemaBasedQualifier(OVEntity* self, SEL, id qualifier) {
  return ks::send<id>(qualifier, ks::sel<"schemaBasedQualifierWithRootEntity:">(), self);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, JavaBridge, {ks::method<schemaBasedQualifier>("schemaBasedQualifier:")},
                     {ks::method<nameForExternalName>("nameForExternalName:separatorString:initialCaps:"),
                      ks::method<externalNameForInternalName>("externalNameForInternalName:separatorString:useAllCaps:")});
