// The category JavaBridge of OVSQLQualifier: any qualifier's migration to
// an entity along a relationship path, as a class method that the Java
// class's generated row sends.
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLQualifier.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt_send.h"

namespace {

id qualifierMigratedFromEntity(id, SEL, id qualifier, id entity, KSString* path) {
  return ks::send<id>(qualifier, ks::sel<"qualifierMigratedFromEntity:relationshipPath:">(), entity, path);
}

}  // namespace

KS_REGISTER_CATEGORY(OVSQLQualifier, JavaBridge, {},
                     {ks::method<qualifierMigratedFromEntity>("qualifier:migratedFromEntity:relationshipPath:")});
