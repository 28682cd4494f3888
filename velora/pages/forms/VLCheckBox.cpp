// The methods of VLCheckBox and VLRadioButton, which differ only in how
// they read what was submitted under their name.
#include "velora/pages/forms/VLCheckBox.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;

// Both classes lay out their two fields alike after VLInput's.
template <class Control>
Control* initControl(Control* self, KSString* name, KSDictionary* associations, KSString* type, KSString* className) {
  KSMutableDictionary* rest =
      vl::inputAssociations(associations, type, {VLHTMLCheckedAttribute, VLHTMLSelectionAttribute});
  return ks::as<Control>(vl::buildInput(
      self, className, str<"Superclass initialization">(),
      [&]() -> id {
        return ks::sendSuper<id>(&Control::_obrt_class, self, sel<"initWithName:associations:contentElements:">(),
                                 name, rest, static_cast<KSArray*>(nil));
      },
      [&] {
        self->_checked = KSRetain(vl::bindingFor(associations, VLHTMLCheckedAttribute));
        self->_selection = KSRetain(vl::bindingFor(associations, VLHTMLSelectionAttribute));
        bool checked = self->_checked, value = self->_value;
        if (checked == value || (checked && !self->_checked->isValueSettable()) ||
            (value && self->_selection && !self->_selection->isValueSettable()))
          ks::raise(KSInvalidArgumentException, "Bad attribute list.");
      }));
}

VLCheckBox* initCheckBox(VLCheckBox* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return initControl(self, name, associations, str<"checkbox">(), str<"VLCheckBox">());
}

VLRadioButton* initRadioButton(VLRadioButton* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return initControl(self, name, associations, str<"radio">(), str<"VLRadioButton">());
}

template <class Control>
void deallocControl(Control* self, SEL cmd) {
  KSRelease(self->_checked);
  KSRelease(self->_selection);
  ks::sendSuper<void>(&Control::_obrt_class, self, cmd);
}

template <class Control>
KSString* describeControl(Control* self, SEL cmd) {
  return ks::format("<%@ checked: 0x%x selection: 0x%x>", ks::sendSuper<KSString*>(&Control::_obrt_class, self, cmd),
                    static_cast<const void*>(self->_checked), static_cast<const void*>(self->_selection));
}

// The value the control stands for: its value's text, else (boolean mode)
// its element ID.
KSString* ownValue(VLInput* self, VLContext* context) {
  if (self->_value) {
    id value = self->_value->valueInComponent(vl::componentIn(context));
    return value ? ks::rootFace(value)->description() : nil;
  }
  return KSAutorelease(ks::as<KSString>(ks::rootFace(reinterpret_cast<id>(context->elementID()))->copy()));
}

bool sameText(id submitted, KSString* own) {
  return own && submitted && ks::rootFace(submitted)->isKindOfClass(KSString::class_()) &&
         ks::as<KSString>(submitted)->isEqualToString(own);
}

// Sets the state in boolean mode, or stores chosen in selection mode.
template <class Control>
void record(Control* self, VLContext* context, bool on, id chosen) {
  id component = vl::componentIn(context);
  if (self->_checked) {
    id state = nil;
    if (self->_requiresVLF35RequestHandlingInContext(context)) state = on ? str<"1">() : nil;
    else state = KSNumber::class_()->_sharedUnsignedInt(on ? 1 : 0);
    self->_checked->setValue_inComponent(state, component);
  } else if (on && self->_selection) {
    self->_selection->setValue_inComponent(chosen, component);
  }
}

void checkBoxTakeValues(VLCheckBox* self, SEL, VLRequest* request, VLContext* context) {
  if (!vl::takesValues(self, context)) return;
  KSArray* submitted = request->formValuesForKey(self->nameInContext(context));
  KSString* own = ownValue(self, context);
  bool on = false;
  for (uint32_t i = 0, n = submitted ? submitted->count() : 0; i < n && !on; i++)
    on = sameText(submitted->objectAtIndex(i), own);
  record(self, context, on, own);
}

void radioButtonTakeValues(VLRadioButton* self, SEL, VLRequest* request, VLContext* context) {
  if (!vl::takesValues(self, context)) return;
  id submitted = request->formValueForKey(self->nameInContext(context));
  bool on = sameText(submitted, ownValue(self, context));
  record(self, context, on, submitted);
}

template <class Control>
void appendOwn(Control* self, SEL cmd, VLResponse* response, VLContext* context) {
  ks::sendSuper<void>(&Control::_obrt_class, self, cmd, response, context);
  id component = vl::componentIn(context);
  if (self->_value) {
    id value = self->_value->valueInComponent(component);
    id selection = value && self->_selection ? self->_selection->valueInComponent(component) : nil;
    if (selection &&
        ks::rootFace(selection)->description()->isEqualToString(ks::rootFace(value)->description()))
      response->appendContentString(str<" checked">());
  } else {
    response->appendContentString(str<" value=\"">());
    response->appendContentHTMLAttributeValue(reinterpret_cast<KSString*>(context->elementID()));
    response->appendContentCharacter('"');
  }
  if (self->_checked && self->_evaluateCondition_inContext(self->_checked, context))
    response->appendContentString(str<" checked">());
}

}  // namespace

KS_CLASS_DEFINITION(VLCheckBox, VLInput);
KS_REGISTER_CLASS(VLCheckBox,
                  {ks::method<initCheckBox>("initWithName:associations:contentElements:"),
                   ks::method<deallocControl<VLCheckBox>>("dealloc"),
                   ks::method<describeControl<VLCheckBox>>("description"),
                   ks::method<appendOwn<VLCheckBox>>("appendVeloraAssociationsToResponse:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLCheckBox, VLRequestHandling,
                     {ks::method<checkBoxTakeValues>("takeValuesFromRequest:inContext:")}, {});
KS_CLASS_DEFINITION(VLRadioButton, VLInput);
KS_REGISTER_CLASS(VLRadioButton,
                  {ks::method<initRadioButton>("initWithName:associations:contentElements:"),
                   ks::method<deallocControl<VLRadioButton>>("dealloc"),
                   ks::method<describeControl<VLRadioButton>>("description"),
                   ks::method<appendOwn<VLRadioButton>>("appendVeloraAssociationsToResponse:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLRadioButton, VLRequestHandling,
                     {ks::method<radioButtonTakeValues>("takeValuesFromRequest:inContext:")}, {});
