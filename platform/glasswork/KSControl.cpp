// The methods of KSControl. The control retains its cell and is the cell's
// control view; every value, flag and look it answers is the selected
// cell's, so a subclass with many cells (a matrix) only replaces
// selectedCell. A press is the cell's to track; a release inside sends the
// action, unless the cell is continuous and sent it while tracking.
#include "platform/glasswork/KSControl.h"

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSWindow.h"

namespace {

KSCell* makeCell(KSControl* self) {
  Class cls = ks::asClass<KSControl>(self->isa)->cellClass();
  return cls ? ks::asClass<KSCell>(cls)->alloc()->init() : nil;
}

id initWithFrame(KSControl* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSControl*>(&KSControl::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_cell = makeCell(self);
  if (self->_cell) self->_cell->setControlView(self);
  self->_tag = 0;
  return self;
}

void dealloc(KSControl* self, SEL _cmd) {
  // The window keeps its field editor: it must not call back here.
  if (self->_editor) self->_editor->setDelegate(nil);
  if (self->_cell && self->_cell->_controlView == self) self->_cell->_controlView = nil;
  KSRelease(self->_cell);
  KSRelease(self->_toolTip);
  KSRelease(self->_editedValue);
  ks::sendSuper<void>(&KSControl::_obrt_class, self, _cmd);
}

Class cellClass(Class, SEL) { return KSActionCell::class_(); }

id cell(KSControl* self, SEL) { return self->_cell; }
void setCell(KSControl* self, SEL, KSCell* cell) {
  if (cell == self->_cell) return;
  KSRetain(cell);
  if (self->_cell && self->_cell->_controlView == self) self->_cell->_controlView = nil;
  KSRelease(self->_cell);
  self->_cell = cell;
  if (cell) cell->setControlView(self);
  self->setNeedsDisplay(YES);
}
id selectedCell(KSControl* self, SEL) { return self->cell(); }
int selectedTag(KSControl* self, SEL) {
  KSCell* c = self->selectedCell();
  return c ? c->tag() : -1;
}

// The forms that read from and write to the selected cell.
KSCell* selected(KSControl* self) { return self->selectedCell(); }

id target(KSControl* self, SEL) { return selected(self) ? selected(self)->target() : nil; }
void setTarget(KSControl* self, SEL, id t) { if (KSCell* c = selected(self)) c->setTarget(t); }
SEL action(KSControl* self, SEL) { return selected(self) ? selected(self)->action() : nullptr; }
void setAction(KSControl* self, SEL, SEL a) { if (KSCell* c = selected(self)) c->setAction(a); }
BOOL isEnabled(KSControl* self, SEL) { return selected(self) ? selected(self)->isEnabled() : NO; }
void setEnabled(KSControl* self, SEL, BOOL f) {
  if (KSCell* c = selected(self)) c->setEnabled(f);
  self->setNeedsDisplay(YES);
}
BOOL isContinuous(KSControl* self, SEL) { return selected(self) ? selected(self)->isContinuous() : NO; }
void setContinuous(KSControl* self, SEL, BOOL f) { if (KSCell* c = selected(self)) c->setContinuous(f); }

BOOL sendAction(KSControl* self, SEL, SEL action, id target) {
  if (!action) return NO;
  return KSApp->sendAction_to_from(action, target, self);
}

// Setting a value while the control edits ends the editing first, so the
// editor's text cannot come back over the new value.
void endEditingFirst(KSControl* self) {
  if (self->_editor) self->abortEditing();
}

id objectValue(KSControl* self, SEL) { return selected(self) ? selected(self)->objectValue() : nil; }
KSString* stringValue(KSControl* self, SEL) { return selected(self) ? selected(self)->stringValue() : ks::str<"">(); }
int intValue(KSControl* self, SEL) { return selected(self) ? selected(self)->intValue() : 0; }
float floatValue(KSControl* self, SEL) { return selected(self) ? selected(self)->floatValue() : 0; }
double doubleValue(KSControl* self, SEL) { return selected(self) ? selected(self)->doubleValue() : 0; }
void setObjectValue(KSControl* self, SEL, id v) {
  endEditingFirst(self);
  if (KSCell* c = selected(self)) c->setObjectValue(v);
  self->setNeedsDisplay(YES);
}
void setStringValue(KSControl* self, SEL, KSString* v) {
  endEditingFirst(self);
  if (KSCell* c = selected(self)) c->setStringValue(v);
  self->setNeedsDisplay(YES);
}
void setIntValue(KSControl* self, SEL, int v) {
  endEditingFirst(self);
  if (KSCell* c = selected(self)) c->setIntValue(v);
  self->setNeedsDisplay(YES);
}
void setFloatValue(KSControl* self, SEL, float v) {
  endEditingFirst(self);
  if (KSCell* c = selected(self)) c->setFloatValue(v);
  self->setNeedsDisplay(YES);
}
void setDoubleValue(KSControl* self, SEL, double v) {
  endEditingFirst(self);
  if (KSCell* c = selected(self)) c->setDoubleValue(v);
  self->setNeedsDisplay(YES);
}

template <class T>
T valueOf(id sender, const char* selector) {
  SEL s = sel_registerName(selector);
  if (!sender || !ks::rootFace(sender)->respondsToSelector(s))
    ks::raise(KSInvalidArgumentException, "the sender does not answer %s", selector);
  return ks::send<T>(sender, s);
}
void takeObject(KSControl* self, SEL, id sender) { self->setObjectValue(valueOf<id>(sender, "objectValue")); }
void takeString(KSControl* self, SEL, id sender) { self->setStringValue(valueOf<KSString*>(sender, "stringValue")); }
void takeInt(KSControl* self, SEL, id sender) { self->setIntValue(valueOf<int>(sender, "intValue")); }
void takeFloat(KSControl* self, SEL, id sender) { self->setFloatValue(valueOf<float>(sender, "floatValue")); }
void takeDouble(KSControl* self, SEL, id sender) { self->setDoubleValue(valueOf<double>(sender, "doubleValue")); }

id formatter(KSControl* self, SEL) { return selected(self) ? selected(self)->formatter() : nil; }
void setFormatter(KSControl* self, SEL, KSFormatter* f) { if (KSCell* c = selected(self)) c->setFormatter(f); }
id font(KSControl* self, SEL) { return selected(self) ? selected(self)->font() : nil; }
void setFont(KSControl* self, SEL, KSFont* f) {
  if (KSCell* c = selected(self)) c->setFont(f);
  self->setNeedsDisplay(YES);
}
int alignment(KSControl* self, SEL) { return selected(self) ? selected(self)->alignment() : 0; }
void setAlignment(KSControl* self, SEL, int a) {
  if (KSCell* c = selected(self)) c->setAlignment(a);
  self->setNeedsDisplay(YES);
}
id toolTip(KSControl* self, SEL) { return self->_toolTip; }
void setToolTip(KSControl* self, SEL, KSString* tip) {
  KSString* copy = tip ? ks::as<KSString>(tip->copy()) : nil;
  KSRelease(self->_toolTip);
  self->_toolTip = copy;
}

void sizeToFit(KSControl* self, SEL) {
  if (KSCell* c = self->cell()) self->setFrameSize(c->cellSize());
}

void drawRect(KSControl* self, SEL, KSRect) {
  if (KSCell* c = self->cell()) c->drawWithFrame_inView(self->bounds(), self);
}

BOOL yes(KSControl*, SEL) { return YES; }
BOOL yesForEvent(KSControl*, SEL, KSEvent*) { return YES; }

void mouseDown(KSControl* self, SEL, KSEvent* event) {
  KSCell* c = self->cell();
  if (!c || !self->isEnabled()) return;
  // Keep the cell for the whole loop: an action may replace it.
  c->retain()->autorelease();
  if (c->trackMouse_inRect_ofView_untilMouseUp(event, self->bounds(), self, YES) && !c->isContinuous())
    self->sendAction_to(c->action(), c->target());
}

void performClick(KSControl* self, SEL, id sender) {
  if (KSCell* c = self->cell()) c->performClick(sender);
}

id delegate(KSControl* self, SEL) { return self->_delegate; }
void setDelegate(KSControl* self, SEL, id d) { self->_delegate = d; }

}  // namespace

KS_CLASS_DEFINITION(KSControl, KSView);
KS_REGISTER_CLASS(KSControl,
                  {
                      ks::method<initWithFrame>("initWithFrame:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<cell>("cell"),
                      ks::method<setCell>("setCell:"),
                      ks::method<selectedCell>("selectedCell"),
                      ks::method<selectedTag>("selectedTag"),
                      ks::method<target>("target"),
                      ks::method<setTarget>("setTarget:"),
                      ks::method<action>("action"),
                      ks::method<setAction>("setAction:"),
                      ks::method<sendAction>("sendAction:to:"),
                      ks::method<isEnabled>("isEnabled"),
                      ks::method<setEnabled>("setEnabled:"),
                      ks::method<isContinuous>("isContinuous"),
                      ks::method<setContinuous>("setContinuous:"),
                      ks::method<objectValue>("objectValue"),
                      ks::method<setObjectValue>("setObjectValue:"),
                      ks::method<stringValue>("stringValue"),
                      ks::method<setStringValue>("setStringValue:"),
                      ks::method<intValue>("intValue"),
                      ks::method<setIntValue>("setIntValue:"),
                      ks::method<floatValue>("floatValue"),
                      ks::method<setFloatValue>("setFloatValue:"),
                      ks::method<doubleValue>("doubleValue"),
                      ks::method<setDoubleValue>("setDoubleValue:"),
                      ks::method<takeObject>("takeObjectValueFrom:"),
                      ks::method<takeString>("takeStringValueFrom:"),
                      ks::method<takeInt>("takeIntValueFrom:"),
                      ks::method<takeFloat>("takeFloatValueFrom:"),
                      ks::method<takeDouble>("takeDoubleValueFrom:"),
                      ks::method<formatter>("formatter"),
                      ks::method<setFormatter>("setFormatter:"),
                      ks::method<font>("font"),
                      ks::method<setFont>("setFont:"),
                      ks::method<alignment>("alignment"),
                      ks::method<setAlignment>("setAlignment:"),
                      ks::method<toolTip>("toolTip"),
                      ks::method<setToolTip>("setToolTip:"),
                      ks::method<sizeToFit>("sizeToFit"),
                      ks::method<drawRect>("drawRect:"),
                      ks::method<yes>("isFlipped"),
                      ks::method<yesForEvent>("acceptsFirstMouse:"),
                      ks::method<mouseDown>("mouseDown:"),
                      ks::method<performClick>("performClick:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                  },
                  {
                      ks::method<cellClass>("cellClass"),
                  });
