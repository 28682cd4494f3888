// The methods of KSButton: the cell's title, images, type and state
// forwarded, and key equivalents taken as clicks.
#include "platform/glasswork/KSButton.h"

#include "keelson/text/KSString.h"
#include "platform/glasswork/KSEvent.h"

namespace {

KSButtonCell* buttonCell(KSButton* self) { return ks::asIfInstance<KSButtonCell>(self->cell()); }

Class cellClass(Class, SEL) { return KSButtonCell::class_(); }

// The cell's answer to the same message (nothing without a button cell).
template <class R>
R ask(KSButton* self, SEL cmd) {
  KSCell* c = self->cell();
  return c ? ks::send<R>(c, cmd) : R();
}
template <class A>
void tell(KSButton* self, SEL cmd, A value) {
  if (KSCell* c = self->cell()) ks::send<void>(c, cmd, value);
  self->setNeedsDisplay(YES);
}

void highlight(KSButton* self, SEL, BOOL flag) {
  if (KSCell* c = self->cell()) c->highlight_withFrame_inView(flag, self->bounds(), self);
}

// Command is implied: the key's modifiers less Command must be the mask.
BOOL performKeyEquivalent(KSButton* self, SEL, KSEvent* e) {
  KSButtonCell* c = buttonCell(self);
  if (!c || !c->isEnabled() || !e || !c->keyEquivalent()->length()) return NO;
  uint32_t flags = e->modifierFlags() & (KSShiftKeyMask | KSControlKeyMask | KSAlternateKeyMask | KSCommandKeyMask);
  if ((flags & ~KSCommandKeyMask) != (c->keyEquivalentModifierMask() & ~KSCommandKeyMask)) return NO;
  if (!e->characters() || !e->characters()->isEqualToString(c->keyEquivalent())) return NO;
  self->performClick(self);
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(KSButton, KSControl);
KS_REGISTER_CLASS(KSButton,
                  {
                      ks::method<ask<KSString*>>("title"),
                      ks::method<tell<KSString*>>("setTitle:"),
                      ks::method<ask<KSString*>>("alternateTitle"),
                      ks::method<tell<KSString*>>("setAlternateTitle:"),
                      ks::method<ask<id>>("image"),
                      ks::method<tell<KSImage*>>("setImage:"),
                      ks::method<ask<id>>("alternateImage"),
                      ks::method<tell<KSImage*>>("setAlternateImage:"),
                      ks::method<ask<int>>("imagePosition"),
                      ks::method<tell<int>>("setImagePosition:"),
                      ks::method<tell<int>>("setButtonType:"),
                      ks::method<ask<int>>("state"),
                      ks::method<tell<int>>("setState:"),
                      ks::method<tell<BOOL>>("setAllowsMixedState:"),
                      ks::method<ask<BOOL>>("isBordered"),
                      ks::method<tell<BOOL>>("setBordered:"),
                      ks::method<ask<BOOL>>("isBezeled"),
                      ks::method<tell<BOOL>>("setBezeled:"),
                      ks::method<highlight>("highlight:"),
                      ks::method<ask<KSString*>>("keyEquivalent"),
                      ks::method<tell<KSString*>>("setKeyEquivalent:"),
                      ks::method<ask<uint32_t>>("keyEquivalentModifierMask"),
                      ks::method<tell<uint32_t>>("setKeyEquivalentModifierMask:"),
                      ks::method<performKeyEquivalent>("performKeyEquivalent:"),
                  },
                  {
                      ks::method<cellClass>("cellClass"),
                  });
