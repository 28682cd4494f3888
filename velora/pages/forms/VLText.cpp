// The methods of VLText.
#include "velora/pages/forms/VLText.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/forms/VLTextField.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;

VLText* init(VLText* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return ks::as<VLText>(vl::buildInput(
      self, str<"VLText">(), str<"Superclass initialization.">(),
      [&]() -> id {
        return ks::sendSuper<id>(&VLText::_obrt_class, self, sel<"initWithName:associations:contentElements:">(), name,
                                 associations, static_cast<KSArray*>(nil));
      },
      [&] { vl::requireSettableValue(self->_value); }));
}

KSString* elementName(VLText*, SEL) { return str<"TEXTAREA">(); }
BOOL no(VLText*, SEL, KSString*, char*) { return NO; }
void noValue(VLText*, SEL, VLResponse*, VLContext*) {}

KSString* filterSoftReturns(VLText*, SEL, KSString* string) {
  if (!string) return nil;
  KSRange found = string->rangeOfString(str<"\r\n">());
  if (!found.length) return string;
  KSMutableString* copy = KSAutorelease(ks::as<KSMutableString>(string->mutableCopy()));
  // Deleting the CR leaves its LF at the same place: search on after it.
  while (found.length) {
    copy->deleteCharactersInRange(KSRange{found.location, 1});
    uint32_t from = found.location + 1;
    found = copy->rangeOfString_options_range(str<"\r\n">(), 0, KSRange{from, copy->length() - from});
  }
  return copy;
}

void takeValues(VLText* self, SEL, VLRequest* request, VLContext* context) {
  if (self->disabledInContext(context) || !context->_wasFormSubmitted()) return;
  KSString* name = self->nameInContext(context);
  if (!name) return;
  id submitted = request->formValueForKey(name);
  KSString* text = submitted ? ks::rootFace(submitted)->description() : nil;
  self->_value->setValue_inComponent(self->_filterSoftReturnsFromString(text), vl::componentIn(context));
}

void appendToResponse(VLText* self, SEL cmd, VLResponse* response, VLContext* context) {
  VLRequest* request = context->request();
  if (request && request->isFromClientComponent()) return;
  ks::sendSuper<void>(&VLText::_obrt_class, self, cmd, response, context);
  if (id value = self->_value->valueInComponent(vl::componentIn(context)))
    response->appendContentHTMLString(self->_filterSoftReturnsFromString(ks::rootFace(value)->description()));
  response->appendContentString(str<"</TEXTAREA>">());
}

}  // namespace

KS_CLASS_DEFINITION(VLText, VLInput);
KS_REGISTER_CLASS(VLText,
                  {ks::method<init>("initWithName:associations:contentElements:"),
                   ks::method<elementName>("elementName"), ks::method<noValue>("_appendValueToResponse:inContext:"),
                   ks::method<no>("appendStringAtRight:withMapping:"),
                   ks::method<filterSoftReturns>("_filterSoftReturnsFromString:")},
                  {});
KS_REGISTER_CATEGORY(VLText, VLRequestHandling,
                     {ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:")},
                     {});
