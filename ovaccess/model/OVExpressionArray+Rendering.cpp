// The expression protocol: what each kind of part answers to
// valueForSQLExpression:, with an SQL expression (any object answering
// sqlStringForAttribute: and sqlStringForAttributePath:) or without one, and
// how an expression array joins its parts' answers. Rendering raises nothing
// of its own: a part that answers nil or "" is skipped.
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

KSString* valueOfArray(OVExpressionArray* self, SEL, id sqlExpression) {
  uint32_t n = self->count();
  if (n == 0) return nil;
  if (sqlExpression && self->_isPropertyPath())
    return ks::send<KSString*>(sqlExpression, sel<"sqlStringForAttributePath:">(), self);
  KSMutableString* text = KSMutableString::class_()->stringWithString(self->_prefix);
  bool appended = false;
  for (uint32_t i = 0; i < n; ++i) {
    KSString* value = ov::sqlValueOf(self->objectAtIndex(i), sqlExpression);
    if (!value || value->length() == 0) continue;
    if (appended) text->appendString(self->_infix);
    text->appendString(value);
    appended = true;
  }
  if (!appended) return nil;
  text->appendString(self->_suffix);
  return text;
}

KSString* valueOfString(KSString* self, SEL, id) { return self; }

// A char or unsigned char number would otherwise render as a character.
KSString* valueOfNumber(KSNumber* self, SEL, id) {
  const char* type = self->obrtType();
  if (type && type[0] == 'C' && type[1] == 0)
    return KSString::class_()->stringWithFormat(ks::str<"%u">(), self->unsignedIntValue());
  if (type && type[0] == 'c' && type[1] == 0)
    return KSString::class_()->stringWithFormat(ks::str<"%d">(), self->intValue());
  return self->stringValue();
}

KSString* valueOfNull(OVNull*, SEL, id) { return ks::str<"NULL">(); }

KSString* valueOfObject(KSObject* self, SEL, id) {
  if (!self->respondsToSelector(sel<"stringValue">())) return nil;
  return ks::send<KSString*>(self, sel<"stringValue">());
}

KSString* valueOfAttribute(OVAttribute* self, SEL, id sqlExpression) {
  if (sqlExpression) return ks::send<KSString*>(sqlExpression, sel<"sqlStringForAttribute:">(), self);
  if (self->isDerived()) return ks::send<KSString*>(self, sel<"definition">());
  return self->name();
}

}  // namespace

namespace ov {

KSString* sqlValueOf(id part, id sqlExpression) {
  if (!part) return nil;
  return ks::send<KSString*>(part, sel<"valueForSQLExpression:">(), sqlExpression);
}

}  // namespace ov

KS_REGISTER_CATEGORY(OVExpressionArray, Rendering, {ks::method<valueOfArray>("valueForSQLExpression:")});
KS_REGISTER_CATEGORY(KSString, OVExpressionValue, {ks::method<valueOfString>("valueForSQLExpression:")});
KS_REGISTER_CATEGORY(KSNumber, OVExpressionValue, {ks::method<valueOfNumber>("valueForSQLExpression:")});
KS_REGISTER_CATEGORY(OVNull, OVExpressionValue, {ks::method<valueOfNull>("valueForSQLExpression:")});
KS_REGISTER_CATEGORY(KSObject, OVExpressionValue, {ks::method<valueOfObject>("valueForSQLExpression:")});
KS_REGISTER_CATEGORY(OVAttribute, OVExpressionValue, {ks::method<valueOfAttribute>("valueForSQLExpression:")});
