// The methods of VLCheckBoxList and VLRadioButtonList. The two have the
// same fields but for the name of the choice binding, so one template
// serves both; they differ in how many entries they choose.
#include "velora/pages/forms/VLCheckBoxList.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/forms/VLListEntries.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;

VLAssociation*& choiceOf(VLCheckBoxList* self) { return self->_selections; }
VLAssociation*& choiceOf(VLRadioButtonList* self) { return self->_selection; }

constexpr bool isCheckBoxes(VLCheckBoxList*) { return true; }
constexpr bool isCheckBoxes(VLRadioButtonList*) { return false; }

bool settable(VLAssociation* a) { return a && a->isValueSettable(); }

// ---- Building.

template <class Control>
Control* initList(Control* self, KSString* name, KSDictionary* associations, KSString* choiceKey, KSString* className,
                  KSString* superFailure, KSString* invalid) {
  KSMutableDictionary* rest = vl::inputAssociations(
      associations, nil,
      {VLHTMLListAttribute, VLHTMLItemAttribute, VLHTMLIndexAttribute, VLHTMLPrefixAttribute, VLHTMLSuffixAttribute,
       VLHTMLDisplayStringAttribute, VLHTMLEscapeHTMLAttribute, choiceKey});
  return ks::as<Control>(vl::buildInput(
      self, className, superFailure,
      [&]() -> id {
        return ks::sendSuper<id>(&Control::_obrt_class, self, sel<"initWithName:associations:contentElements:">(),
                                 name, rest, static_cast<KSArray*>(nil));
      },
      [&] {
        self->_list = KSRetain(vl::bindingFor(associations, VLHTMLListAttribute));
        self->_item = KSRetain(vl::bindingFor(associations, VLHTMLItemAttribute));
        self->_index = KSRetain(vl::bindingFor(associations, VLHTMLIndexAttribute));
        choiceOf(self) = KSRetain(vl::bindingFor(associations, choiceKey));
        self->_prefix = KSRetain(vl::bindingFor(associations, VLHTMLPrefixAttribute));
        self->_suffix = KSRetain(vl::bindingFor(associations, VLHTMLSuffixAttribute));
        self->_displayString = KSRetain(vl::bindingFor(associations, VLHTMLDisplayStringAttribute));
        self->_escapeHTML = KSRetain(vl::bindingFor(associations, VLHTMLEscapeHTMLAttribute));
        if (!self->_displayString) self->_displayString = KSRetain(self->_value);
        bool itemNeeded = isCheckBoxes(self) ? self->_displayString != nil : self->_value != nil;
        if (!self->_list || (itemNeeded && !settable(self->_item)) || (choiceOf(self) && !settable(choiceOf(self))))
          ks::raise(KSInvalidArgumentException, "%@", invalid);
      }));
}

VLCheckBoxList* initCheckBoxes(VLCheckBoxList* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return initList(self, name, associations, VLHTMLSelectionsAttribute, str<"VLCheckBoxList">(),
                  str<"VLCheckBoxList--> VLInput Superclass initialization.">(),
                  str<"VLCheckBoxList: Invalid attributes: 'list' must be present. 'item' must not be a constant if "
                      "'displayString' is present. 'selections' must not be a constant if present.">());
}

VLRadioButtonList* initRadioButtons(VLRadioButtonList* self, SEL, KSString* name, KSDictionary* associations,
                                    KSArray*) {
  return initList(self, name, associations, VLHTMLSelectionAttribute, str<"VLRadioButtonList">(),
                  str<"VLRadioButtonList--> VLInput Superclass initialization.">(),
                  str<"VLRadioButtonList - Invalid attributes: 'list' must be present. 'Item' must not be a constant "
                      "if 'value' is present. 'Selections' must not be a constant if present.">());
}

template <class Control>
void deallocList(Control* self, SEL cmd) {
  for (VLAssociation* a : {self->_list, self->_item, self->_index, choiceOf(self), self->_prefix, self->_suffix,
                           self->_displayString, self->_escapeHTML})
    KSRelease(a);
  ks::sendSuper<void>(&Control::_obrt_class, self, cmd);
}

const void* at(VLAssociation* a) { return a; }

KSString* describeCheckBoxes(VLCheckBoxList* self, SEL cmd) {
  return ks::format("%@ list: 0x%x item: 0x%x index: 0x%x selections: 0x%x ",
                    ks::sendSuper<KSString*>(&VLCheckBoxList::_obrt_class, self, cmd), at(self->_list),
                    at(self->_item), at(self->_index), at(self->_selections));
}

KSString* describeRadioButtons(VLRadioButtonList* self, SEL cmd) {
  return ks::format("<%@ list: 0x%x item: 0x%x index: 0x%x selection: 0x%x>",
                    ks::sendSuper<KSString*>(&VLRadioButtonList::_obrt_class, self, cmd), at(self->_list),
                    at(self->_item), at(self->_index), at(self->_selection));
}

BOOL noText(VLInput*, SEL, KSString*, char*) { return NO; }
BOOL no(VLInput*, SEL) { return NO; }

// ---- Rendering.

template <class Control>
void appendInputs(Control* self, SEL, VLResponse* response, VLContext* context) {
  VLRequest* request = context->request();
  if (request && request->isFromClientComponent()) return;
  constexpr bool checkBoxes = isCheckBoxes(static_cast<Control*>(nullptr));
  bool values = vl::byValue(self, context);
  // Escaped by default whichever binding gives the display string: a
  // value is as likely to be user data as a display string.
  bool escape = !self->_escapeHTML || self->_evaluateCondition_inContext(self->_escapeHTML, context);
  KSString* name = self->nameInContext(context);
  id component = vl::componentIn(context);
  KSArray* list = vl::listValue(self->_list, component, self->isa);
  id chosen = choiceOf(self) ? choiceOf(self)->valueInComponent(component) : nil;
  if (checkBoxes) chosen = vl::asArray(chosen);
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
    if (self->_index) self->_index->setValue_inComponent(KSNumber::class_()->_sharedUnsignedInt(i), component);
    KSString* prefix = vl::textOf(self->_prefix, component);
    KSString* suffix = vl::textOf(self->_suffix, component);
    id entry = list->objectAtIndex(i);
    KSString* display = nil;
    if (self->_item && self->_displayString) {
      self->_item->setValue_inComponent(entry, component);
      display = vl::textOf(self->_displayString, component);
    } else {
      display = entry ? ks::rootFace(entry)->description() : nil;
    }
    response->appendContentString(str<"<INPUT NAME=\"">());
    response->appendContentHTMLAttributeValue(name);
    response->appendContentString(checkBoxes ? str<"\" TYPE=checkbox VALUE=\"">() : str<"\" TYPE=radio VALUE=\"">());
    if (values) response->appendContentHTMLAttributeValue(self->_value ? vl::textOf(self->_value, component) : display);
    else response->appendContentString(KSString::class_()->_sharedUnsignedInt(i));
    bool ticked = checkBoxes ? chosen && ks::as<KSArray>(chosen)->containsObject(entry)
                             : chosen && ks::rootFace(chosen)->isEqual(entry);
    response->appendContentString(ticked ? str<"\" CHECKED>">() : str<"\">">());
    response->appendContentString(prefix);
    if (escape) response->appendContentHTMLString(display);
    else response->appendContentString(display);
    response->appendContentString(suffix);
  }
}

// ---- Taking values.

void checkBoxesFast(VLCheckBoxList* self, SEL, VLRequest* request, VLContext* context) {
  if (!self->_selections || !vl::takesValues(self, context)) return;
  id component = vl::componentIn(context);
  KSArray* submitted = request->formValuesForKey(self->nameInContext(context));
  KSArray* list = vl::quietListValue(self->_list, component);
  self->_selections->setValue_inComponent(vl::entriesAtSubmittedIndexes(list, submitted), component);
}

void radioButtonsFast(VLRadioButtonList* self, SEL, VLRequest* request, VLContext* context) {
  if (!self->_selection || !vl::takesValues(self, context)) return;
  id component = vl::componentIn(context);
  id submitted = request->formValueForKey(self->nameInContext(context));
  KSArray* list = vl::quietListValue(self->_list, component);
  self->_selection->setValue_inComponent(vl::entryAtSubmittedIndex(list, submitted), component);
}

// The text an entry is matched by in value mode: its value's, with the
// entry in item when withValue, else its own.
KSString* matchedText(VLInput* self, VLAssociation* item, bool withValue, id entry, id component) {
  if (withValue) {
    if (item) item->setValue_inComponent(entry, component);
    return vl::textOf(self->_value, component);
  }
  return entry ? ks::rootFace(entry)->description() : nil;
}

void checkBoxesSlow(VLCheckBoxList* self, SEL, VLRequest* request, VLContext* context) {
  if (!self->_selections || !vl::takesValues(self, context)) return;
  id component = vl::componentIn(context);
  KSArray* submitted = request->formValuesForKey(self->nameInContext(context));
  KSMutableArray* chosen = KSMutableArray::class_()->array();
  if (submitted && submitted->count()) {
    KSArray* list = vl::quietListValue(self->_list, component);
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
      id entry = list->objectAtIndex(i);
      KSString* text = matchedText(self, self->_item, self->_value, entry, component);
      if (text && submitted->containsObject(text)) chosen->addObject(entry);
    }
  }
  self->_selections->setValue_inComponent(chosen, component);
}

void radioButtonsSlow(VLRadioButtonList* self, SEL, VLRequest* request, VLContext* context) {
  if (!vl::takesValues(self, context)) return;
  id component = vl::componentIn(context);
  id submitted = request->formValueForKey(self->nameInContext(context));
  id chosen = nil;
  if (submitted) {
    KSString* wanted = ks::rootFace(submitted)->description();
    KSArray* list = vl::quietListValue(self->_list, component);
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n && !chosen; i++) {
      id entry = list->objectAtIndex(i);
      KSString* text = matchedText(self, self->_item, self->_value && self->_item, entry, component);
      if (text && text->isEqualToString(wanted)) chosen = entry;
    }
  }
  if (self->_selection) self->_selection->setValue_inComponent(chosen, component);
}

}  // namespace

KS_CLASS_DEFINITION(VLCheckBoxList, VLInput);
KS_REGISTER_CLASS(VLCheckBoxList,
                  {ks::method<initCheckBoxes>("initWithName:associations:contentElements:"),
                   ks::method<deallocList<VLCheckBoxList>>("dealloc"),
                   ks::method<describeCheckBoxes>("description"),
                   ks::method<noText>("appendStringAtLeft:withMapping:"),
                   ks::method<noText>("appendStringAtRight:withMapping:"), ks::method<no>("compactHTMLTags"),
                   ks::method<checkBoxesFast>("_fastTakeValuesFromRequest:inContext:"),
                   ks::method<checkBoxesSlow>("_slowTakeValuesFromRequest:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLCheckBoxList, VLRequestHandling,
                     {ks::method<vl::takeListValues>("takeValuesFromRequest:inContext:"),
                      ks::method<appendInputs<VLCheckBoxList>>("appendToResponse:inContext:")},
                     {});
KS_CLASS_DEFINITION(VLRadioButtonList, VLInput);
KS_REGISTER_CLASS(VLRadioButtonList,
                  {ks::method<initRadioButtons>("initWithName:associations:contentElements:"),
                   ks::method<deallocList<VLRadioButtonList>>("dealloc"),
                   ks::method<describeRadioButtons>("description"),
                   ks::method<noText>("appendStringAtLeft:withMapping:"),
                   ks::method<noText>("appendStringAtRight:withMapping:"), ks::method<no>("compactHTMLTags"),
                   ks::method<radioButtonsFast>("_fastTakeValuesFromRequest:inContext:"),
                   ks::method<radioButtonsSlow>("_slowTakeValuesFromRequest:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLRadioButtonList, VLRequestHandling,
                     {ks::method<vl::takeListValues>("takeValuesFromRequest:inContext:"),
                      ks::method<appendInputs<VLRadioButtonList>>("appendToResponse:inContext:")},
                     {});
