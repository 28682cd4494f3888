// The methods of VLPopUpButton and VLBrowser, which share everything but
// the number of entries they choose, the browser's size and multiple, and
// the pop-up button's option for nothing chosen.
#include "velora/pages/forms/VLPopUpButton.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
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

KS_DEFINE_CONSTANT_STRING_TEXT(VLNoSelectionString, "VLNoSelectionString");

namespace {

using ks::sel;
using ks::str;

// The bindings of either class by their part.
struct Fields {
  VLAssociation* list;
  VLAssociation* item;
  VLAssociation* display;
  VLAssociation* choice;       // selection or selections
  VLAssociation* chosenValue;  // selectedValue or selectedValues
  VLAssociation* escape;
};

Fields fieldsOf(VLPopUpButton* s) {
  return {s->_list, s->_item, s->_string, s->_selection, s->_selectedValue, s->_escapeHTML};
}
Fields fieldsOf(VLBrowser* s) {
  return {s->_list, s->_item, s->_displayString, s->_selections, s->_selectedValues, s->_escapeHTML};
}

constexpr bool isPopUp(VLPopUpButton*) { return true; }
constexpr bool isPopUp(VLBrowser*) { return false; }

bool settable(VLAssociation* a) { return a && a->isValueSettable(); }

// ---- Building.

template <class Control>
Control* initControl(Control* self, KSString* name, KSDictionary* associations, KSString* className,
                     const std::function<void()>& keep, KSString* invalid, KSString* both) {
  std::initializer_list<KSString*> popUpKeys = {
      VLHTMLMultipleAttribute,  VLHTMLSizeAttribute,          VLHTMLListAttribute,
      VLHTMLItemAttribute,      VLHTMLDisplayStringAttribute, VLHTMLSelectionAttribute,
      VLHTMLSelectedValueAttribute, VLHTMLNoSelectionStringAttribute, VLHTMLEscapeHTMLAttribute};
  std::initializer_list<KSString*> browserKeys = {
      VLHTMLListAttribute,      VLHTMLItemAttribute, VLHTMLDisplayStringAttribute,   VLHTMLSelectionsAttribute,
      VLHTMLMultipleAttribute,  VLHTMLSizeAttribute, VLHTMLSelectedValuesAttribute, VLHTMLEscapeHTMLAttribute};
  KSMutableDictionary* rest =
      vl::inputAssociations(associations, nil, isPopUp(self) ? popUpKeys : browserKeys);
  return ks::as<Control>(vl::buildInput(
      self, className, str<"Superclass initialization.">(),
      [&]() -> id {
        return ks::sendSuper<id>(&Control::_obrt_class, self, sel<"initWithName:associations:contentElements:">(),
                                 name, rest, static_cast<KSArray*>(nil));
      },
      [&] {
        keep();
        Fields f = fieldsOf(self);
        if (!f.list || ((f.display || self->_value) && !settable(f.item)) || (f.choice && !settable(f.choice)))
          ks::raise(KSInvalidArgumentException, "%@", invalid);
        if (f.choice && f.chosenValue) ks::raise(KSInvalidArgumentException, "%@", both);
      }));
}

VLPopUpButton* initPopUp(VLPopUpButton* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return initControl(
      self, name, associations, str<"VLPopUpButton">(),
      [&] {
        self->_list = KSRetain(vl::bindingFor(associations, VLHTMLListAttribute));
        self->_item = KSRetain(vl::bindingFor(associations, VLHTMLItemAttribute));
        self->_string = KSRetain(vl::bindingFor(associations, VLHTMLDisplayStringAttribute));
        self->_selection = KSRetain(vl::bindingFor(associations, VLHTMLSelectionAttribute));
        self->_selectedValue = KSRetain(vl::bindingFor(associations, VLHTMLSelectedValueAttribute));
        self->_noSelectionString = KSRetain(vl::bindingFor(associations, VLHTMLNoSelectionStringAttribute));
        self->_escapeHTML = KSRetain(vl::bindingFor(associations, VLHTMLEscapeHTMLAttribute));
      },
      str<"VLPopUpButton - Invalid attributes: 'list' must be present. 'Item' must not be a constant if 'string' is "
          "present.  Cannot have 'string' or 'value' without 'item'.  'Selections' must not be a constant if present.">(),
      str<"VLPopUpButton: Cannot have both selection and selectedValue.">());
}

VLBrowser* initBrowser(VLBrowser* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return initControl(
      self, name, associations, str<"VLBrowser">(),
      [&] {
        self->_list = KSRetain(vl::bindingFor(associations, VLHTMLListAttribute));
        self->_item = KSRetain(vl::bindingFor(associations, VLHTMLItemAttribute));
        self->_displayString = KSRetain(vl::bindingFor(associations, VLHTMLDisplayStringAttribute));
        self->_selections = KSRetain(vl::bindingFor(associations, VLHTMLSelectionsAttribute));
        self->_selectedValues = KSRetain(vl::bindingFor(associations, VLHTMLSelectedValuesAttribute));
        self->_size = KSRetain(vl::bindingFor(associations, VLHTMLSizeAttribute));
        self->_multiple = KSRetain(vl::bindingFor(associations, VLHTMLMultipleAttribute));
        self->_escapeHTML = KSRetain(vl::bindingFor(associations, VLHTMLEscapeHTMLAttribute));
      },
      str<"VLBrowser: Invalid attributes: 'list' must be present. 'item' must not be a constant if 'value' is present.  "
          "Cannot have 'string' or 'value' without 'item'.  'selection' must not be a constant if present.">(),
      str<"VLBrowser: Cannot have both selections and selectedValues.">());
}

void deallocPopUp(VLPopUpButton* self, SEL cmd) {
  for (VLAssociation* a : {self->_list, self->_item, self->_string, self->_selection, self->_selectedValue,
                           self->_noSelectionString, self->_escapeHTML})
    KSRelease(a);
  ks::sendSuper<void>(&VLPopUpButton::_obrt_class, self, cmd);
}

void deallocBrowser(VLBrowser* self, SEL cmd) {
  for (VLAssociation* a : {self->_list, self->_item, self->_displayString, self->_selections, self->_selectedValues,
                           self->_size, self->_multiple, self->_escapeHTML})
    KSRelease(a);
  ks::sendSuper<void>(&VLBrowser::_obrt_class, self, cmd);
}

const void* at(VLAssociation* a) { return a; }

KSString* describePopUp(VLPopUpButton* self, SEL cmd) {
  return ks::format(
      "<%@ list: 0x%x item: 0x%x string: 0x%x selection: 0x%x selectedValue: 0x%x noSelectionString: 0x%x "
      "escapeHTML: 0x%x>",
      ks::sendSuper<KSString*>(&VLPopUpButton::_obrt_class, self, cmd), at(self->_list), at(self->_item),
      at(self->_string), at(self->_selection), at(self->_selectedValue), at(self->_noSelectionString),
      at(self->_escapeHTML));
}

KSString* describeBrowser(VLBrowser* self, SEL cmd) {
  return ks::format(
      "%@ list: 0x%x item: 0x%x displayString: 0x%x selections: 0x%x selectedValues: 0x%x multiple: 0x%x size: 0x%x "
      "escapeHTML: 0x%x",
      ks::sendSuper<KSString*>(&VLBrowser::_obrt_class, self, cmd), at(self->_list), at(self->_item),
      at(self->_displayString), at(self->_selections), at(self->_selectedValues), at(self->_multiple), at(self->_size),
      at(self->_escapeHTML));
}

KSString* elementName(VLInput*, SEL) { return str<"SELECT">(); }
BOOL no(VLInput*, SEL, KSString*, char*) { return NO; }
void noValue(VLInput*, SEL, VLResponse*, VLContext*) {}

// ---- One entry.

struct Texts {
  KSString* display;
  KSString* value;
};

// The display string and option value of entry; displayString is read
// before value, both with the entry in item.
Texts textsOf(VLInput* self, const Fields& f, id entry, id component) {
  if (!f.display && !self->_value) {
    KSString* own = entry ? ks::rootFace(entry)->description() : nil;
    return {own, own};
  }
  if (f.item) f.item->setValue_inComponent(entry, component);
  KSString* display = f.display ? vl::textOf(f.display, component) : nil;
  KSString* value = self->_value ? vl::textOf(self->_value, component) : nil;
  if (!f.display) display = value;
  if (!self->_value) value = display;
  return {display, value};
}

bool matches(id chosen, id candidate, bool several) {
  if (!chosen) return false;
  if (several) return ks::as<KSArray>(chosen)->containsObject(candidate);
  return ks::rootFace(chosen)->isEqual(candidate);
}

// ---- Rendering.

void appendText(VLResponse* response, KSString* text, bool escape) {
  if (escape) response->appendContentHTMLString(text);
  else response->appendContentString(text);
}

// Digits are written as bytes, as the quotes around them are.
void appendDecimal(VLResponse* response, uint32_t value) {
  char digits[10];
  int n = 0;
  do digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
  while ((value /= 10) && n < static_cast<int>(sizeof digits));
  response->appendContentBytes_length(digits + sizeof digits - n, static_cast<uint32_t>(n));
}

template <class Control>
void appendList(Control* self, SEL cmd, VLResponse* response, VLContext* context) {
  VLRequest* request = context->request();
  if (request && request->isFromClientComponent()) return;
  Fields f = fieldsOf(self);
  id component = vl::componentIn(context);
  bool values = vl::byValue(self, context);
  bool escape = !f.escape || self->_evaluateCondition_inContext(f.escape, context);
  ks::sendSuper<void>(&Control::_obrt_class, self, cmd, response, context);
  KSArray* list = vl::listValue(f.list, component, self->isa);
  if constexpr (isPopUp(static_cast<Control*>(nullptr))) {
    if (self->_noSelectionString) {
      response->appendContentString(str<"\n<OPTION value=\"">());
      response->appendContentHTMLAttributeValue(VLNoSelectionString);
      response->appendContentString(str<"\">">());
      appendText(response, vl::textOf(self->_noSelectionString, component), escape);
      response->appendContentString(str<"</OPTION>">());
    }
  }
  constexpr bool several = !isPopUp(static_cast<Control*>(nullptr));
  bool byEntry = f.choice != nil;
  id chosen = byEntry ? f.choice->valueInComponent(component)
                      : (f.chosenValue ? f.chosenValue->valueInComponent(component) : nil);
  if (several) chosen = vl::asArray(chosen);
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
    id entry = list->objectAtIndex(i);
    Texts texts = textsOf(self, f, entry, component);
    // The index as a string only to compare it with a selected value.
    KSString* index = values || byEntry || !f.chosenValue ? nil : KSString::class_()->_sharedUnsignedInt(i);
    // One append for the fixed text before the value: a thousand options
    // make a thousand of each.
    bool selected = matches(chosen, byEntry ? entry : reinterpret_cast<id>(values ? texts.value : index), several);
    response->appendContentString(selected ? str<"\n<OPTION selected value=\"">() : str<"\n<OPTION value=\"">());
    if (values) response->appendContentHTMLAttributeValue(texts.value);
    else appendDecimal(response, i);
    response->appendContentString(str<"\">">());
    appendText(response, texts.display, escape);
    response->appendContentString(str<"</OPTION>">());
  }
  response->appendContentString(str<"</SELECT>">());
}

// The rows shown: the size's text, "5" when it is unbound, nil or 1.
KSString* rows(VLBrowser* self, VLContext* context) {
  KSString* size = vl::textOf(self->_size, vl::componentIn(context));
  return !size || size->intValue() == 1 ? str<"5">() : size;
}

void appendBrowserAttributes(VLBrowser* self, SEL cmd, VLResponse* response, VLContext* context) {
  ks::sendSuper<void>(&VLBrowser::_obrt_class, self, cmd, response, context);
  response->appendContentString(str<" size=\"">());
  response->appendContentHTMLAttributeValue(rows(self, context));
  response->appendContentCharacter('"');
  if (self->_multiple && self->_evaluateCondition_inContext(self->_multiple, context))
    response->appendContentString(str<" multiple">());
}

// ---- Taking values.

bool meansNothing(id submitted) {
  return ks::rootFace(submitted)->description()->isEqualToString(VLNoSelectionString);
}

void popUpFast(VLPopUpButton* self, SEL, VLRequest* request, VLContext* context) {
  if (!self->_selection || !vl::takesValues(self, context)) return;
  id component = vl::componentIn(context);
  id submitted = request->formValueForKey(self->nameInContext(context));
  id chosen = nil;
  if (submitted && !meansNothing(submitted))
    chosen = vl::entryAtSubmittedIndex(vl::quietListValue(self->_list, component), submitted);
  self->_selection->setValue_inComponent(chosen, component);
}

void browserFast(VLBrowser* self, SEL, VLRequest* request, VLContext* context) {
  if (!self->_selections || !vl::takesValues(self, context)) return;
  id component = vl::componentIn(context);
  KSArray* submitted = request->formValuesForKey(self->nameInContext(context));
  KSArray* list = vl::quietListValue(self->_list, component);
  self->_selections->setValue_inComponent(vl::entriesAtSubmittedIndexes(list, submitted), component);
}

void popUpSlow(VLPopUpButton* self, SEL, VLRequest* request, VLContext* context) {
  if (!vl::takesValues(self, context)) return;
  id component = vl::componentIn(context);
  Fields f = fieldsOf(self);
  KSArray* list = vl::quietListValue(f.list, component);
  id submitted = request->formValueForKey(self->nameInContext(context));
  id chosen = nil;
  if (submitted && !meansNothing(submitted)) {
    KSString* text = ks::rootFace(submitted)->description();
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n && !chosen; i++) {
      id entry = list->objectAtIndex(i);
      KSString* value = textsOf(self, f, entry, component).value;
      if (value && value->isEqualToString(text)) chosen = entry;
    }
  }
  if (self->_selection) self->_selection->setValue_inComponent(chosen, component);
}

void browserSlow(VLBrowser* self, SEL, VLRequest* request, VLContext* context) {
  if (!self->_selections || !vl::takesValues(self, context)) return;
  id component = vl::componentIn(context);
  Fields f = fieldsOf(self);
  KSArray* submitted = request->formValuesForKey(self->nameInContext(context));
  KSMutableArray* chosen = KSMutableArray::class_()->array();
  if (submitted && submitted->count()) {
    KSArray* list = vl::quietListValue(f.list, component);
    bool multiple = self->_multiple && self->_evaluateCondition_inContext(self->_multiple, context);
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
      id entry = list->objectAtIndex(i);
      KSString* value = textsOf(self, f, entry, component).value;
      if (!value || !submitted->containsObject(value)) continue;
      chosen->addObject(entry);
      if (!multiple) break;
    }
  }
  self->_selections->setValue_inComponent(chosen, component);
}

}  // namespace

KS_CLASS_DEFINITION(VLPopUpButton, VLInput);
KS_REGISTER_CLASS(VLPopUpButton,
                  {ks::method<initPopUp>("initWithName:associations:contentElements:"),
                   ks::method<deallocPopUp>("dealloc"), ks::method<describePopUp>("description"),
                   ks::method<elementName>("elementName"), ks::method<no>("appendStringAtRight:withMapping:"),
                   ks::method<noValue>("_appendValueToResponse:inContext:"),
                   ks::method<popUpFast>("_fastTakeValuesFromRequest:inContext:"),
                   ks::method<popUpSlow>("_slowTakeValuesFromRequest:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLPopUpButton, VLRequestHandling,
                     {ks::method<vl::takeListValues>("takeValuesFromRequest:inContext:"),
                      ks::method<appendList<VLPopUpButton>>("appendToResponse:inContext:")},
                     {});
KS_CLASS_DEFINITION(VLBrowser, VLInput);
KS_REGISTER_CLASS(VLBrowser,
                  {ks::method<initBrowser>("initWithName:associations:contentElements:"),
                   ks::method<deallocBrowser>("dealloc"), ks::method<describeBrowser>("description"),
                   ks::method<elementName>("elementName"), ks::method<no>("appendStringAtRight:withMapping:"),
                   ks::method<noValue>("_appendValueToResponse:inContext:"),
                   ks::method<appendBrowserAttributes>("appendVeloraAssociationsToResponse:inContext:"),
                   ks::method<browserFast>("_fastTakeValuesFromRequest:inContext:"),
                   ks::method<browserSlow>("_slowTakeValuesFromRequest:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLBrowser, VLRequestHandling,
                     {ks::method<vl::takeListValues>("takeValuesFromRequest:inContext:"),
                      ks::method<appendList<VLBrowser>>("appendToResponse:inContext:")},
                     {});
