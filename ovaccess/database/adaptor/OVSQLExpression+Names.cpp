// Table and column names as OVSQLExpression writes them: the process-wide
// quoting switch, read once from "OVAdaptorQuotesExternalNames" and then
// changed only by its setter, and the quoting of a dotted name part by part.
// With the empty quote string a name is written exactly as the model holds it.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"

namespace {

using ks::str;

// -1 until first read, else 0 or 1.
std::atomic<int> quoteNamesSwitch{-1};

BOOL useQuotedExternalNames(Class, SEL) {
  int state = quoteNamesSwitch.load(std::memory_order_acquire);
  if (state < 0) {
    state = KSUserDefaults::class_()->standardUserDefaults()->boolForKey(str<"OVAdaptorQuotesExternalNames">()) ? 1 : 0;
    int unset = -1;
    if (!quoteNamesSwitch.compare_exchange_strong(unset, state, std::memory_order_acq_rel)) state = unset;
  }
  return state ? YES : NO;
}

void setUseQuotedExternalNames(Class, SEL, BOOL flag) { quoteNamesSwitch.store(flag ? 1 : 0, std::memory_order_release); }

KSString* externalNameQuoteCharacter(OVSQLExpression* self, SEL) {
  return ks::asClass<OVSQLExpression>(self->getClass())->useQuotedExternalNames() ? str<"\"">() : str<"">();
}

KSString* sqlStringForSchemaObjectName(OVSQLExpression* self, SEL, KSString* name) {
  KSString* quote = self->externalNameQuoteCharacter();
  if (!quote || !quote->length() || !name) return name;
  KSArray* parts = name->componentsSeparatedByString(str<".">());
  KSMutableArray* quoted = KSMutableArray::class_()->arrayWithCapacity(parts->count());
  for (uint32_t i = 0; i < parts->count(); i++) {
    quoted->addObject(KSString::class_()->stringWithFormat(str<"%@%@%@">(), quote, parts->objectAtIndex(i), quote));
  }
  return quoted->componentsJoinedByString(str<".">());
}

}  // namespace

KS_REGISTER_CATEGORY(OVSQLExpression, Names,
                     {
                         ks::method<externalNameQuoteCharacter>("externalNameQuoteCharacter"),
                         ks::method<sqlStringForSchemaObjectName>("sqlStringForSchemaObjectName:"),
                     },
                     {
                         ks::method<useQuotedExternalNames>("useQuotedExternalNames"),
                         ks::method<setUseQuotedExternalNames>("setUseQuotedExternalNames:"),
                     });
