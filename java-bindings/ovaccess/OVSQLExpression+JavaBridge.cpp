// The category JavaBridge of OVSQLExpression: the SQL text of strings,
// numbers and qualifiers, whose own categories Java cannot reach (a Java
// string or number is no runtime object), as methods of the expression.
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt_send.h"

namespace {

id sqlStringForString(id, SEL, KSString* string) { return ks::send<id>(string, ks::sel<"sqlString">()); }

id sqlStringForNumber(id, SEL, KSNumber* number) { return ks::send<id>(number, ks::sel<"sqlString">()); }

id sqlStringForQualifier(OVSQLExpression* self, SEL, id qualifier) {
  return ks::send<id>(qualifier, ks::sel<"sqlStringForSQLExpression:">(), self);
}

}  // namespace

KS_REGISTER_CATEGORY(OVSQLExpression, JavaBridge, {ks::method<sqlStringForQualifier>("sqlStringForQualifier:")},
                     {ks::method<sqlStringForString>("sqlStringForString:"),
                      ks::method<sqlStringForNumber>("sqlStringForNumber:")});
