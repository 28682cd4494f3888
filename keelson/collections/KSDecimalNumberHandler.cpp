// KSDecimalNumberHandler, the standard behavior of decimal arithmetic: a
// rounding mode, a scale, and one flag per calculation error saying whether
// it raises. A handler never changes once made; the default one is made
// once, even under concurrent first use, and lives for the process.
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSDecimalNumberExactnessException);
KS_DEFINE_CONSTANT_STRING(KSDecimalNumberOverflowException);
KS_DEFINE_CONSTANT_STRING(KSDecimalNumberUnderflowException);
KS_DEFINE_CONSTANT_STRING(KSDecimalNumberDivideByZeroException);
}

namespace {

using ks::sel;

id initWithSettings(KSDecimalNumberHandler* self, SEL, KSRoundingMode mode, short scale, BOOL exactness,
                    BOOL overflow, BOOL underflow, BOOL divideByZero) {
  self = ks::sendSuper<KSDecimalNumberHandler*>(&KSDecimalNumberHandler::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_roundingMode = mode;
  self->_scale = scale;
  self->_raiseOnExactness = exactness & 1;
  self->_raiseOnOverflow = overflow & 1;
  self->_raiseOnUnderflow = underflow & 1;
  self->_raiseOnDivideByZero = divideByZero & 1;
  return self;
}

id handlerWithSettings(Class self, SEL, KSRoundingMode mode, short scale, BOOL exactness, BOOL overflow,
                       BOOL underflow, BOOL divideByZero) {
  return ks::asClass<KSDecimalNumberHandler>(self)
      ->alloc()
      ->initWithRoundingMode_scale_raiseOnExactness_raiseOnOverflow_raiseOnUnderflow_raiseOnDivideByZero(
          mode, scale, exactness, overflow, underflow, divideByZero)
      ->autorelease();
}

id defaultHandler(Class, SEL) {
  static KSDecimalNumberHandler* const handler =
      KSDecimalNumberHandler::class_()
          ->alloc()
          ->initWithRoundingMode_scale_raiseOnExactness_raiseOnOverflow_raiseOnUnderflow_raiseOnDivideByZero(
              KSRoundPlain, KSDecimalNoScale, NO, YES, YES, YES);
  return handler;
}

KSRoundingMode roundingMode(KSDecimalNumberHandler* self, SEL) { return KSRoundingMode(self->_roundingMode); }
short scale(KSDecimalNumberHandler* self, SEL) { return self->_scale; }

id exceptionDuringOperation(KSDecimalNumberHandler* self, SEL, SEL, KSCalculationError error, KSDecimalNumber*,
                            KSDecimalNumber*) {
  switch (error) {
    case KSCalculationLossOfPrecision:
      if (self->_raiseOnExactness)
        ks::raise(KSDecimalNumberExactnessException, "KSDecimalNumber exactness exception");
      break;
    case KSCalculationUnderflow:
      if (self->_raiseOnUnderflow) ks::raise(KSDecimalNumberUnderflowException, "KSDecimalNumber underflow exception");
      break;
    case KSCalculationOverflow:
      if (self->_raiseOnOverflow) ks::raise(KSDecimalNumberOverflowException, "KSDecimalNumber overflow exception");
      break;
    case KSCalculationDivideByZero:
      if (self->_raiseOnDivideByZero)
        ks::raise(KSDecimalNumberDivideByZeroException, "KSDecimalNumber divide by zero exception");
      break;
    case KSCalculationNoError: break;
  }
  return nil;
}

}  // namespace

KS_CLASS_DEFINITION(KSDecimalNumberHandler, KSObject);
KS_REGISTER_CLASS(
    KSDecimalNumberHandler,
    {
        ks::method<initWithSettings>(
            "initWithRoundingMode:scale:raiseOnExactness:raiseOnOverflow:raiseOnUnderflow:raiseOnDivideByZero:"),
        ks::method<roundingMode>("roundingMode"),
        ks::method<scale>("scale"),
        ks::method<exceptionDuringOperation>("exceptionDuringOperation:error:leftOperand:rightOperand:"),
    },
    {
        ks::method<defaultHandler>("defaultDecimalNumberHandler"),
        ks::method<handlerWithSettings>(
            "decimalNumberHandlerWithRoundingMode:scale:raiseOnExactness:raiseOnOverflow:raiseOnUnderflow:"
            "raiseOnDivideByZero:"),
    },
    {ks::ivar<&KSDecimalNumberHandler::_roundingMode>("_roundingMode"),
     ks::ivar<&KSDecimalNumberHandler::_scale>("_scale"),
     ks::ivar<&KSDecimalNumberHandler::_reserved>("_reserved")});
