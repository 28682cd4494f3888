// What the channel's selects and the context's raw-row fetch share: the
// statement a fetch's custom-query hint gives. A hint holding text becomes
// an expression of the adaptor's expression class; any other value is taken
// as the expression itself.
#pragma once

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovcontrol/OVFetch.h"

namespace ovfetch {

// nil when the fetch has no custom-query hint of its own.
inline OVSQLExpression* customQuery(OVDatabase* database, OVFetchSpecification* fetch) {
  KSDictionary* hints = fetch->_hints_();
  id value = hints ? hints->objectForKey(OVCustomQueryExpressionHintKey) : nil;
  if (!value) return nullptr;
  if (!ks::rootFace(value)->isKindOfClass(KSString::class_())) return ks::as<OVSQLExpression>(value);
  Class expressionClass = database->adaptor()->expressionClass();
  return ks::asClass<OVSQLExpression>(expressionClass)->expressionForString(ks::as<KSString>(value));
}

}  // namespace ovfetch
