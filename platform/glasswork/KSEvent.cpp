// The methods of KSEvent. A constructor refuses a type outside its family
// (KSInvalidArgumentException), so a mouse event always has a click count
// and a key event its characters.
#include "platform/glasswork/KSEvent.h"

#include <cstdio>

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSWindow.h"

namespace {

KSEvent* make(Class cls, SEL _cmd, int type, int low, int high, KSPoint location, uint32_t flags, double time,
              int windowNumber) {
  if (type < low || type > high)
    ks::raise(KSInvalidArgumentException, "%s: event type %d is not one this constructor makes", sel_getName(_cmd),
              type);
  KSEvent* e = ks::asClass<KSEvent>(cls)->alloc()->init();
  e->_type = type;
  e->_location = location;
  e->_modifierFlags = flags;
  e->_timestamp = time;
  e->_windowNumber = windowNumber;
  return e;
}

id mouseEvent(Class self, SEL _cmd, int type, KSPoint location, uint32_t flags, double time, int window, int count) {
  KSEvent* e = make(self, _cmd, type, KSLeftMouseDown, KSMouseExited, location, flags, time, window);
  e->_clickCount = count < 0 ? 0 : count;
  return e->autorelease();
}

id keyEvent(Class self, SEL _cmd, int type, KSPoint location, uint32_t flags, double time, int window,
            KSString* characters, uint16_t keyCode) {
  KSEvent* e = make(self, _cmd, type, KSKeyDown, KSFlagsChanged, location, flags, time, window);
  e->_characters = characters ? characters->copy() : ks::str<"">()->retain();
  e->_keyCode = keyCode;
  return e->autorelease();
}

id otherEvent(Class self, SEL _cmd, int type, KSPoint location, uint32_t flags, double time, int window,
              short subtype, long data1, long data2) {
  KSEvent* e = make(self, _cmd, type, KSKitDefined, KSCursorUpdate, location, flags, time, window);
  e->_subtype = subtype;
  e->_data1 = data1;
  e->_data2 = data2;
  return e->autorelease();
}

void dealloc(KSEvent* self, SEL _cmd) {
  KSRelease(self->_characters);
  ks::sendSuper<void>(&KSEvent::_obrt_class, self, _cmd);
}

int type(KSEvent* self, SEL) { return self->_type; }
KSPoint location(KSEvent* self, SEL) { return self->_location; }
uint32_t flags(KSEvent* self, SEL) { return self->_modifierFlags; }
double timestamp(KSEvent* self, SEL) { return self->_timestamp; }
int windowNumber(KSEvent* self, SEL) { return self->_windowNumber; }
id window(KSEvent* self, SEL) { return KSApp ? KSApp->windowWithWindowNumber(self->_windowNumber) : nil; }
int clickCount(KSEvent* self, SEL) { return self->_clickCount; }
id characters(KSEvent* self, SEL) { return self->_characters; }
uint16_t keyCode(KSEvent* self, SEL) { return self->_keyCode; }
short subtype(KSEvent* self, SEL) { return self->_subtype; }
long data1(KSEvent* self, SEL) { return self->_data1; }
long data2(KSEvent* self, SEL) { return self->_data2; }

KSString* description(KSEvent* self, SEL) {
  char text[160];
  snprintf(text, sizeof text, "KSEvent: type=%d loc=(%g,%g) time=%.3f flags=0x%x win=%d count=%d", self->_type,
           static_cast<double>(self->_location.x), static_cast<double>(self->_location.y), self->_timestamp,
           self->_modifierFlags, self->_windowNumber, self->_clickCount);
  return KSString::class_()->stringWithCString(text);
}

}  // namespace

KS_CLASS_DEFINITION(KSEvent, KSObject);
KS_REGISTER_CLASS(KSEvent,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<type>("type"),
                      ks::method<location>("locationInWindow"),
                      ks::method<flags>("modifierFlags"),
                      ks::method<timestamp>("timestamp"),
                      ks::method<windowNumber>("windowNumber"),
                      ks::method<window>("window"),
                      ks::method<clickCount>("clickCount"),
                      ks::method<characters>("characters"),
                      ks::method<keyCode>("keyCode"),
                      ks::method<subtype>("subtype"),
                      ks::method<data1>("data1"),
                      ks::method<data2>("data2"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<mouseEvent>("mouseEventWithType:location:modifierFlags:timestamp:windowNumber:"
                                             "clickCount:"),
                      ks::method<keyEvent>("keyEventWithType:location:modifierFlags:timestamp:windowNumber:"
                                           "characters:keyCode:"),
                      ks::method<otherEvent>("otherEventWithType:location:modifierFlags:timestamp:windowNumber:"
                                             "subtype:data1:data2:"),
                  });
