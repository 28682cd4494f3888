// The methods of KSResponder: each event message passes the event on to
// the next responder, so a subclass handles what it overrides and the rest
// travels up the chain.
#include "platform/glasswork/KSResponder.h"

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"

namespace {

id nextResponder(KSResponder* self, SEL) { return self->_nextResponder; }

void setNextResponder(KSResponder* self, SEL, KSResponder* next) {
  for (KSResponder* r = next; r; r = r->_nextResponder)
    if (r == self) ks::raise(KSInvalidArgumentException, "setNextResponder: would make the responder chain a ring");
  self->_nextResponder = next;
}

BOOL tryToPerform(KSResponder* self, SEL, SEL action, id object) {
  if (!action) return NO;
  for (KSResponder* r = self; r; r = r->nextResponder())
    if (r->respondsToSelector(action)) {
      ks::send<void>(r, action, object);
      return YES;
    }
  return NO;
}

void noResponderFor(KSResponder*, SEL, SEL message) {
  if (message == ks::sel<"keyDown:">()) KSBeep();
}

BOOL no(KSResponder*, SEL) { return NO; }
BOOL yes(KSResponder*, SEL) { return YES; }
int interfaceStyle(KSResponder* self, SEL) { return self->_interfaceStyle; }
void setInterfaceStyle(KSResponder* self, SEL, int style) { self->_interfaceStyle = style; }

// An event message: to the next responder, or noResponderFor: at the end.
template <ks::FixedString Name>
void forward(KSResponder* self, SEL _cmd, KSEvent* event) {
  if (KSResponder* next = self->_nextResponder)
    ks::send<void>(next, ks::sel<Name>(), event);
  else
    self->noResponderFor(_cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSResponder, KSObject);
KS_REGISTER_CLASS(KSResponder,
                  {
                      ks::method<nextResponder>("nextResponder"),
                      ks::method<setNextResponder>("setNextResponder:"),
                      ks::method<tryToPerform>("tryToPerform:with:"),
                      ks::method<noResponderFor>("noResponderFor:"),
                      ks::method<no>("acceptsFirstResponder"),
                      ks::method<yes>("becomeFirstResponder"),
                      ks::method<yes>("resignFirstResponder"),
                      ks::method<interfaceStyle>("interfaceStyle"),
                      ks::method<setInterfaceStyle>("setInterfaceStyle:"),
                      ks::method<forward<"mouseDown:">>("mouseDown:"),
                      ks::method<forward<"mouseUp:">>("mouseUp:"),
                      ks::method<forward<"mouseDragged:">>("mouseDragged:"),
                      ks::method<forward<"mouseMoved:">>("mouseMoved:"),
                      ks::method<forward<"rightMouseDown:">>("rightMouseDown:"),
                      ks::method<forward<"rightMouseUp:">>("rightMouseUp:"),
                      ks::method<forward<"rightMouseDragged:">>("rightMouseDragged:"),
                      ks::method<forward<"keyDown:">>("keyDown:"),
                      ks::method<forward<"keyUp:">>("keyUp:"),
                      ks::method<forward<"flagsChanged:">>("flagsChanged:"),
                  });
