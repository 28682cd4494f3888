// The methods of the exception statements.
#include "lexorin/VLExceptionStatement.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "lexorin/LXSSource.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"

namespace {

using ks::sel;

VLExceptionHandler* initHandler(VLExceptionHandler* self, SEL, VLStatement* during, VLStatement* handler) {
  self = lx::superInit<VLExceptionHandler>(self);
  if (!self) return self;
  self->_duringStatement = KSRetain(during);
  self->_handlerStatement = KSRetain(handler);
  return self;
}
void handlerDealloc(VLExceptionHandler* self, SEL) {
  KSRelease(self->_duringStatement);
  KSRelease(self->_handlerStatement);
  lx::superDeallocThrough<VLExceptionHandler, lx::statementDealloc>(self);
}
KSString* handlerDescription(VLExceptionHandler* self, SEL) {
  LXSSource* source = self->source();
  return source ? source->sourceString()->substringWithRange(source->charRange()) : nullptr;
}

KSString* voidReturnDescription(VLExceptionVoidReturn*, SEL, uint32_t level) {
  return ks::format("%@KS_VOIDRETURN()", _KSIndentSpace(level));
}

VLExceptionValueReturn* initValueReturn(VLExceptionValueReturn* self, SEL, VLExpression* expression) {
  self = lx::superInit<VLExceptionValueReturn>(self);
  if (self) self->_expression = KSRetain(expression);
  return self;
}
void valueReturnDealloc(VLExceptionValueReturn* self, SEL) {
  KSRelease(self->_expression);
  lx::superDeallocThrough<VLExceptionValueReturn, lx::statementDealloc>(self);
}
KSString* valueReturnDescription(VLExceptionValueReturn* self, SEL, uint32_t level) {
  if (!self->_expression) return ks::format("%@KS_VALUERETURN()", _KSIndentSpace(level));
  return ks::format("%@KS_VALUERETURN(%@)", _KSIndentSpace(level), self->_expression);
}

}  // namespace

KS_CLASS_DEFINITION(VLExceptionHandler, VLStatement);
KS_REGISTER_CLASS(VLExceptionHandler,
                  {ks::method<initHandler>("initWithDuring:handler:"), ks::method<handlerDealloc>("dealloc"),
                   ks::method<handlerDescription>("description")},
                  {});

KS_CLASS_DEFINITION(VLExceptionVoidReturn, VLStatement);
KS_REGISTER_CLASS(VLExceptionVoidReturn, {ks::method<voidReturnDescription>("descriptionWithIndent:")}, {});

KS_CLASS_DEFINITION(VLExceptionValueReturn, VLStatement);
KS_REGISTER_CLASS(VLExceptionValueReturn,
                  {ks::method<initValueReturn>("initWithExpression:"), ks::method<valueReturnDealloc>("dealloc"),
                   ks::method<valueReturnDescription>("descriptionWithIndent:")},
                  {});
