// The methods of VLHiddenField and VLPasswordField.
#include "velora/pages/forms/VLHiddenField.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/forms/VLTextField.h"

namespace {

using ks::sel;
using ks::str;

template <class Field>
Field* initField(Field* self, KSString* name, KSDictionary* associations, KSString* type, KSString* className,
                 KSString* superFailure) {
  KSMutableDictionary* rest = vl::inputAssociations(associations, type, {});
  return ks::as<Field>(vl::buildInput(
      self, className, superFailure,
      [&]() -> id {
        return ks::sendSuper<id>(&Field::_obrt_class, self, sel<"initWithName:associations:contentElements:">(), name,
                                 rest, static_cast<KSArray*>(nil));
      },
      [&] { vl::requireSettableValue(self->_value); }));
}

VLHiddenField* initHidden(VLHiddenField* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return initField(self, name, associations, str<"hidden">(), str<"VLHiddenField">(),
                   str<"Error in superclass initialization.">());
}

VLPasswordField* initPassword(VLPasswordField* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return initField(self, name, associations, str<"password">(), str<"VLPasswordField">(),
                   str<"Superclass initialization.">());
}

void noValue(VLPasswordField*, SEL, VLResponse*, VLContext*) {}

}  // namespace

KS_CLASS_DEFINITION(VLHiddenField, VLInput);
KS_REGISTER_CLASS(VLHiddenField, {ks::method<initHidden>("initWithName:associations:contentElements:")}, {});
KS_CLASS_DEFINITION(VLPasswordField, VLInput);
KS_REGISTER_CLASS(VLPasswordField,
                  {ks::method<initPassword>("initWithName:associations:contentElements:"),
                   ks::method<noValue>("_appendValueToResponse:inContext:")},
                  {});
