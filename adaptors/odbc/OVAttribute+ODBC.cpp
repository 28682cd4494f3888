// The category _ODBCPrivate on OVAttribute (OVAttribute+ODBC.h): the
// attribute's standard SQL type, read through ODBCAdaptor's class side from
// the type information of the model that owns the attribute's entity.
#include "adaptors/odbc/OVAttribute+ODBC.h"

#include "adaptors/odbc/ODBCAdaptor.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"

namespace {

KSString* odbcTypeString(OVAttribute* self, SEL) {
  return ODBCAdaptor::class_()->odbcTypeForExternalType_model(self->externalType(), self->entity()->model());
}

int32_t odbcType(OVAttribute* self, SEL) {
  return ODBCAdaptor::class_()->odbcTypeForStringRepresentation(odbc::odbcTypeString(self));
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, _ODBCPrivate,
                     {ks::method<odbcTypeString>("odbcTypeString"), ks::method<odbcType>("odbcType")});
