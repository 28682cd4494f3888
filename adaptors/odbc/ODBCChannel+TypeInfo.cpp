// ODBCChannel's odbcTypeInfo: the driver's type listing (SQLGetTypeInfo)
// read through the channel's own fetch and turned into a type information
// dictionary by the row rules of _ODBCTypeMapping.h. The channel and its
// context are left as they were found: open or closed, with no transaction.
#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/_ODBCTypeMapping.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "ovaccess/model/OVAttribute.h"
#include "runtime/ks_cast.h"

namespace {

using ks::str;

// The listing's third column is the precision, which drivers name
// differently ("PRECISION", "COLUMN_SIZE", and one "RECISION"): its key
// is taken from the described result set, by position.
KSString* precisionKey(ODBCChannel* self) {
  KSArray* attributes = self->attributesToFetch();
  if (!attributes || attributes->count() < 3) return str<"PRECISION">();
  return ks::as<OVAttribute>(attributes->objectAtIndex(2))->name();
}

KSDictionary* odbcTypeInfo(ODBCChannel* self, SEL cmd) {
  if (self->isDebugEnabled()) KSLog(str<" *** [%@ odbcTypeInfo]\n">(), self);
  bool opened = false;
  if (!self->isOpen()) {
    self->openChannel();
    opened = true;
  }
  ODBCContext* context = ks::as<ODBCContext>(self->adaptorContext());
  KSMutableDictionary* typeInfo = KSMutableDictionary::class_()->dictionaryWithCapacity(32);
  bool began = false;
  KS_DURING {
    context->beginTransaction();
    began = true;
    SQLRETURN result = SQLGetTypeInfo(static_cast<SQLHSTMT>(self->odbcStatement()), SQL_ALL_TYPES);
    odbc::check(result, context, self, ks::toId(self), sel_getName(cmd), "SQLGetTypeInfo");
    self->_beginFetch();
    KSString* precision = nil;
    while (KSMutableDictionary* row = self->fetchRowWithZone(nullptr)) {
      if (!precision) precision = precisionKey(self);
      odbc::addTypeInfoRow(typeInfo, row, precision);
    }
    self->_endFetch();
    context->commitTransaction();
  }
  KS_HANDLER {
    // A failed listing leaves no fetch, transaction or opening of its own.
    if (self->_flags.fetchInProgress) self->_endFetch();
    if (began && context->transactionNestingLevel() != 0) context->rollbackTransaction();
    if (opened) self->closeChannel();
    localException->raise();
  }
  KS_ENDHANDLER
  if (opened) self->closeChannel();
  return typeInfo;
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCChannel, TypeInfo, {ks::method<odbcTypeInfo>("odbcTypeInfo")});
