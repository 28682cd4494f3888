// The methods of VLTextField.
#include "velora/pages/forms/VLTextField.h"

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "velora/pages/displaygroup/VLFormatterRepository.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace vl {

void requireSettableValue(VLAssociation* value) {
  if (!value || !value->isValueSettable())
    ks::raise(KSInvalidArgumentException, "'value' attribute not present or is a constant");
}

}  // namespace vl

namespace {

using ks::sel;
using ks::str;

KSString* className(Class cls) { return ks::rootFace(ks::classAsObject(cls))->description(); }

VLTextField* init(VLTextField* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  KSMutableDictionary* rest =
      vl::inputAssociations(associations, str<"text">(),
                            {VLHTMLDateFormatAttribute, VLHTMLNumberFormatAttribute, VLHTMLFormatterAttribute,
                             VLHTMLUseDecimalNumberAttribute});
  return ks::as<VLTextField>(vl::buildInput(
      self, str<"VLTextField">(), str<"Superclass initialization">(),
      [&]() -> id {
        return ks::sendSuper<id>(&VLTextField::_obrt_class, self, sel<"initWithName:associations:contentElements:">(),
                                 name, rest, static_cast<KSArray*>(nil));
      },
      [&] {
        vl::requireSettableValue(self->_value);
        self->_dateFormat = KSRetain(vl::bindingFor(associations, VLHTMLDateFormatAttribute));
        self->_numberFormat = KSRetain(vl::bindingFor(associations, VLHTMLNumberFormatAttribute));
        self->_formatter = KSRetain(vl::bindingFor(associations, VLHTMLFormatterAttribute));
        self->_useDecimalNumber = KSRetain(vl::bindingFor(associations, VLHTMLUseDecimalNumberAttribute));
        if ((self->_formatter != nil) + (self->_dateFormat != nil) + (self->_numberFormat != nil) > 1)
          ks::raise(KSInvalidArgumentException,
                    "%@: only one of 'dateFormat', 'numberFormat' and 'formatter' attributes may be set at one time.",
                    className(self->isa));
      }));
}

void dealloc(VLTextField* self, SEL cmd) {
  KSRelease(self->_dateFormat);
  KSRelease(self->_numberFormat);
  KSRelease(self->_useDecimalNumber);
  KSRelease(self->_formatter);
  ks::sendSuper<void>(&VLTextField::_obrt_class, self, cmd);
}

KSFormatter* formatterFor(VLTextField* self, SEL, id component) {
  if (self->_formatter) return ks::as<KSFormatter>(self->_formatter->valueInComponent(component));
  auto* repository = VLFormatterRepository::class_();
  if (self->_dateFormat)
    if (auto* format = ks::as<KSString>(self->_dateFormat->valueInComponent(component)))
      return ks::as<KSFormatter>(repository->dateFormatterForFormatString(format));
  if (self->_numberFormat)
    if (auto* format = ks::as<KSString>(self->_numberFormat->valueInComponent(component)))
      return ks::as<KSFormatter>(repository->numberFormatterForFormatString(format));
  return nil;
}

// Formatters are shared by every request of the process, and one lock
// serialises them all.
template <class Work>
auto underFormatterLock(KSFormatter* formatter, Work work) {
  formatter->lock();
  decltype(work()) result{};
  KS_DURING
    result = work();
  KS_HANDLER
    formatter->unlock();
    localException->raise();
  KS_ENDHANDLER
  formatter->unlock();
  return result;
}

void takeValues(VLTextField* self, SEL, VLRequest* request, VLContext* context) {
  if (self->disabledInContext(context) || !context->_wasFormSubmitted()) return;
  id component = vl::componentIn(context);
  KSString* name = self->nameInContext(context);
  if (!name) return;
  id submitted = request->formValueForKey(name);
  KSString* text = submitted ? ks::rootFace(submitted)->description() : nil;
  id value = text;
  if (KSFormatter* formatter = self->formatterForComponent(component)) {
    KSString* error = nil;
    id parsed = text;
    BOOL ok = underFormatterLock(
        formatter, [&] { return formatter->getObjectValue_forString_errorDescription(&parsed, text, &error); });
    value = parsed;
    if (!ok) {
      KSString* keyPath = self->_value->_keyPath();
      // The description is data, never a format.
      KSException* failure = KSException::class_()->validationExceptionWithFormat(str<"%@">(), error);
      failure = failure->exceptionRememberingObject_key(text, keyPath);
      ks::as<VLComponent>(component)->validationFailedWithException_value_keyPath(failure, text, keyPath);
      if (!self->_requiresVLF35RequestHandlingInContext(context)) return;
      value = nil;
    }
    if (self->_useDecimalNumber && self->_evaluateCondition_inContext(self->_useDecimalNumber, context))
      value = KSDecimalNumber::class_()->decimalNumberWithString(value ? ks::rootFace(value)->description() : nil);
  } else if (text && text->length() == 0) {
    value = nil;
  }
  self->_value->setValue_inComponent(value, component);
}

void appendValue(VLTextField* self, SEL, VLResponse* response, VLContext* context) {
  id component = vl::componentIn(context);
  id value = self->_value->valueInComponent(component);
  if (!value) return;
  KSString* text = nil;
  if (KSFormatter* formatter = self->formatterForComponent(component))
    text = underFormatterLock(formatter, [&] { return formatter->stringForObjectValue(value); });
  if (!text) text = ks::rootFace(value)->description();
  response->appendContentString(str<" value=\"">());
  response->appendContentHTMLAttributeValue(text);
  response->appendContentCharacter('"');
}

}  // namespace

KS_CLASS_DEFINITION(VLTextField, VLInput);
KS_REGISTER_CLASS(VLTextField,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<formatterFor>("formatterForComponent:"),
                   ks::method<appendValue>("_appendValueToResponse:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLTextField, VLRequestHandling, {ks::method<takeValues>("takeValuesFromRequest:inContext:")}, {});
