// OVGenericControlAssociation's description of itself (what the palette
// reads to offer it and bind its aspects; the arrays are built once and
// kept for the life of the process), and the showing and editing its two
// subclasses share.
#include "ovinterface/OVGenericControlAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSControl.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using M = OVGenericControlAssociation;

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"value">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"value">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"delegate">()});
  return kept;
}

// No value equals it, so the first notice after connecting always shows.
KSString* neverShown() { return str<"____NEVER____">(); }

void setLastValue(M* self, id value) {
  if (value == self->_lastValue) return;
  id old = self->_lastValue;
  self->_lastValue = KSRetain(value);
  KSRelease(old);
}

void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  // An object read from an archive may be no control: it gets what it answers.
  id object = self->_object;
  if (ks::rootFace(object)->respondsToSelector(sel<"setTarget:">())) ks::send<void>(object, sel<"setTarget:">(), self);
  if (ks::rootFace(object)->respondsToSelector(sel<"setAction:">()))
    ks::send<void>(object, sel<"setAction:">(), sel<"action:">());
  // With several cells of one form the last one connected is its delegate;
  // it hands each question to the edited cell's association.
  KSControl* control = self->control();
  if (control && ks::rootFace(control)->respondsToSelector(sel<"setDelegate:">())) control->setDelegate(self);
  setLastValue(self, neverShown());
}

bool answers(id object, SEL selector) { return object && ks::rootFace(object)->respondsToSelector(selector); }

// Another connected association of the control's cells, to be its delegate
// when this one lets go; nil when there is none.
M* successorFor(M* self, KSControl* control) {
  if (!answers(control, sel<"cells">())) return nil;
  KSArray* cells = ks::send<KSArray*>(control, sel<"cells">());
  for (uint32_t i = 0, n = cells ? cells->count() : 0; i < n; i++) {
    id represented = ks::send<id>(cells->objectAtIndex(i), sel<"representedObject">());
    if (represented != self && ov::association::isInstanceOf(represented, M::class_()) &&
        static_cast<M*>(represented)->_isConnected)
      return static_cast<M*>(represented);
  }
  return nil;
}

// What connecting gave the object and its control is taken back before
// the base leaves the registry (which may free the association), so no
// control keeps a freed target or delegate.
void breakConnection(M* self, SEL) {
  if (self->_isConnected && self->_object) {
    id object = self->_object;
    if (answers(object, sel<"target">()) && ks::send<id>(object, sel<"target">()) == self)
      ks::send<void>(object, sel<"setTarget:">(), id(nil));
    KSControl* control = self->control();
    if (answers(control, sel<"delegate">()) && control->delegate() == self)
      control->setDelegate(successorFor(self, control));
  }
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

void dealloc(M* self, SEL) {
  KSRelease(self->_lastValue);
  self->_lastValue = nil;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"dealloc">());
}

bool sameValue(id a, id b) { return a == b || (a && b && ks::rootFace(a)->isEqual(b)); }

void subjectChanged(M* self, SEL) {
  OVDisplayGroup* valueGroup = self->valueDisplayGroup();
  id object = self->_object;
  if (valueGroup) {
    id value = self->valueForAspect(str<"value">());
    if (!sameValue(value, self->_lastValue) && ks::rootFace(object)->respondsToSelector(sel<"setObjectValue:">())) {
      ks::send<void>(object, sel<"setObjectValue:">(), value);
      setLastValue(self, value);
    }
    if (!valueGroup->enabledToSetSelectedObjectValueForKey(self->displayGroupKeyForAspect(str<"enabled">()))) return;
  }
  // A value that is no number (nor reads as one) says nothing.
  id enabled = self->valueForAspect(str<"enabled">());
  if (enabled && ks::rootFace(enabled)->respondsToSelector(sel<"intValue">()) &&
      ks::rootFace(object)->respondsToSelector(sel<"setEnabled:">()))
    ks::send<void>(object, sel<"setEnabled:">(), BOOL(ks::send<int>(enabled, sel<"intValue">()) != 0));
}

OVDisplayGroup* valueDisplayGroup(M* self, SEL) { return self->displayGroupForAspect(str<"value">()); }

KSControl* noControl(M*, SEL) { return nil; }

KSWindow* window(M* self, SEL) {
  KSControl* control = self->control();
  return control ? control->window() : nil;
}

M* noEditingAssociation(M*, SEL) { return nil; }

// What was saved is what the control shows: kept as the last value, so
// that the action the control sends after the field editor's check
// (return) finds nothing new to save.
BOOL saveObjectValue(M* self, SEL, id value) {
  if (!self->_didChange) return YES;
  // A value that cannot be copied (an object of the store, say) goes as it is.
  id copy = answers(value, sel<"copyWithZone:">()) ? KSAutorelease(ks::rootFace(value)->copy()) : value;
  if (!self->setValue_forAspect(copy, str<"value">())) return NO;
  setLastValue(self, copy);
  self->_didChange = NO;
  if (OVDisplayGroup* group = self->valueDisplayGroup()) group->associationDidEndEditing(self);
  return YES;
}

id objectValueOf(M* self) {
  id object = self->_object;
  return object && ks::rootFace(object)->respondsToSelector(sel<"objectValue">())
             ? ks::send<id>(object, sel<"objectValue">())
             : nil;
}

// Return ends the field editor, whose check saved the value already, and
// then sends the action: the value is pushed once. A click on a check box
// or a choice changes the value and saves it here.
void action(M* self, SEL, id) {
  id value = objectValueOf(self);
  if (!self->_didChange && sameValue(value, self->_lastValue)) return;
  self->_didChange = YES;
  self->saveObjectValue(value);
}

BOOL textShouldBeginEditing(M* self, SEL, KSControl* control, KSText* editor) {
  M* editing = self->editingAssociation();
  // A cell no association watches is the user's to type in.
  if (editing != self) return editing ? editing->control_textShouldBeginEditing(control, editor) : YES;
  if (OVDisplayGroup* group = self->valueDisplayGroup()) group->associationDidBeginEditing(self);
  self->_didChange = YES;
  return YES;
}

BOOL isValidObject(M* self, SEL, KSControl*, id value) {
  M* editing = self->editingAssociation();
  return editing ? editing->saveObjectValue(value) : YES;
}

BOOL didFailToFormat(M* self, SEL, KSControl*, KSString* text, KSString* description) {
  M* editing = self->editingAssociation();
  return editing ? editing->shouldEndEditingForAspect_invalidInput_errorDescription(str<"value">(), text, description)
                 : NO;
}

// A cell of a matrix or form is edited again in its own frame; any other
// control as a whole.
void editAgain(M* self, KSControl* control) {
  int row = 0, column = 0;
  if (ov::association::isInstanceOf(control, KSMatrix::class_()) &&
      ov::association::isInstanceOf(self->_object, KSCell::class_()) &&
      static_cast<KSMatrix*>(control)->getRow_column_ofCell(&row, &column, static_cast<KSCell*>(self->_object)))
    static_cast<KSMatrix*>(control)->selectTextAtRow_column(row, column);
  else
    control->selectText(nil);
}

// Until the field editor ends, what the user typed is only in it and the
// control's value is the old one: the edit is ended first so that the
// typed text is what is saved; when the group refuses it, editing starts
// again on the same text, the change still pending. A control outside any
// window has no field editor.
BOOL endEditing(M* self, SEL) {
  KSWindow* window = self->window();
  KSControl* control = self->control();
  bool wasEditing = window && control && control->currentEditor();
  if (wasEditing) window->endEditingFor(nil);
  if (!self->saveObjectValue(objectValueOf(self))) {
    if (wasEditing) editAgain(self, control);
    return NO;
  }
  if (window) window->endEditingFor(nil);
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(OVGenericControlAssociation, OVAssociation);
KS_REGISTER_CLASS(OVGenericControlAssociation,
                  {
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<endEditing>("endEditing"),
                      ks::method<valueDisplayGroup>("valueDisplayGroup"),
                      ks::method<noControl>("control"),
                      ks::method<window>("window"),
                      ks::method<noEditingAssociation>("editingAssociation"),
                      ks::method<saveObjectValue>("saveObjectValue:"),
                      ks::method<action>("action:"),
                      ks::method<textShouldBeginEditing>("control:textShouldBeginEditing:"),
                      ks::method<isValidObject>("control:isValidObject:"),
                      ks::method<didFailToFormat>("control:didFailToFormatString:errorDescription:"),
                  },
                  {
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  },
                  {
                      ks::ivar<&M::_didChange>("_didChange"),
                      ks::ivar<&M::_lastValue>("_lastValue"),
                  });
