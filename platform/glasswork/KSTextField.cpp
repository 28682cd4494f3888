// The methods of KSTextField and KSSecureTextField: the cell's text flags
// and colours forwarded. Editing is KSControl+Editing.cpp's.
#include "platform/glasswork/KSTextField.h"

#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSWindow.h"

namespace {

Class cellClass(Class, SEL) { return KSTextFieldCell::class_(); }
Class secureCellClass(Class, SEL) { return KSSecureTextFieldCell::class_(); }

id initWithFrame(KSTextField* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSTextField*>(&KSTextField::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  if (KSCell* c = self->cell()) {
    c->setEditable(YES);
    c->setBezeled(YES);
    ks::send<void>(c, ks::sel<"setDrawsBackground:">(), YES);
  }
  return self;
}

BOOL acceptsFirstResponder(KSTextField* self, SEL) {
  KSCell* c = self->cell();
  return c && c->isSelectable() && c->isEnabled();
}

// Taking first responder starts editing: the field editor takes the part.
BOOL becomeFirstResponder(KSTextField* self, SEL) {
  self->selectText(self);
  return YES;
}

// A press starts editing; it sends no action (the end of editing does).
void mouseDown(KSTextField* self, SEL, KSEvent*) {
  if (self->_editor || !self->acceptsFirstResponder()) return;
  if (KSWindow* w = self->window()) w->makeFirstResponder(self);
}

template <class R>
R ask(KSTextField* self, SEL cmd) {
  KSCell* c = self->cell();
  return c ? ks::send<R>(c, cmd) : R();
}
template <class A>
void tell(KSTextField* self, SEL cmd, A value) {
  if (KSCell* c = self->cell()) ks::send<void>(c, cmd, value);
  self->setNeedsDisplay(YES);
}

}  // namespace

KS_CLASS_DEFINITION(KSTextField, KSControl);
KS_REGISTER_CLASS(KSTextField,
                  {
                      ks::method<initWithFrame>("initWithFrame:"),
                      ks::method<acceptsFirstResponder>("acceptsFirstResponder"),
                      ks::method<becomeFirstResponder>("becomeFirstResponder"),
                      ks::method<mouseDown>("mouseDown:"),
                      ks::method<ask<BOOL>>("isEditable"),
                      ks::method<tell<BOOL>>("setEditable:"),
                      ks::method<ask<BOOL>>("isSelectable"),
                      ks::method<tell<BOOL>>("setSelectable:"),
                      ks::method<ask<BOOL>>("isBordered"),
                      ks::method<tell<BOOL>>("setBordered:"),
                      ks::method<ask<BOOL>>("isBezeled"),
                      ks::method<tell<BOOL>>("setBezeled:"),
                      ks::method<ask<id>>("textColor"),
                      ks::method<tell<KSColor*>>("setTextColor:"),
                      ks::method<ask<id>>("backgroundColor"),
                      ks::method<tell<KSColor*>>("setBackgroundColor:"),
                      ks::method<ask<BOOL>>("drawsBackground"),
                      ks::method<tell<BOOL>>("setDrawsBackground:"),
                  },
                  {
                      ks::method<cellClass>("cellClass"),
                  });

KS_CLASS_DEFINITION(KSSecureTextField, KSTextField);
KS_REGISTER_CLASS(KSSecureTextField, {}, {ks::method<secureCellClass>("cellClass")});
