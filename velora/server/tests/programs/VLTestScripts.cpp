// The test application's template page Scripts: a script from a string
// and one from a file, each adding a line to the page; a plain applet with
// a parameter, two client-side applets (Dial's "act" runs faster, which
// sets its speed to 99); a movie whose hotspots pick a spot; a nested
// list whose entries are chosen; and the summary of what was set and how
// often the movie's and the list's actions ran.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"

struct Scripts : VLComponent {
  KS_CLASS_FACE(Scripts)
  KSString* hands;
  KSString* speed;
  KSString* level;
  KSArray* spots;
  KSString* spot;
  KSArray* tree;
  KSDictionary* node;
  KSDictionary* chosen;
  int picks;    // runs of the movie's action
  int choices;  // runs of the nested list's action
};

namespace {

KSString* orDash(id value) { return value ? ks::rootFace(value)->description() : ks::str<"-">(); }

// "speed=12 level=3 spot=- chosen=- picks=0 choices=0"
KSString* summary(Scripts* self, SEL) {
  return ks::format("speed=%@ level=%@ spot=%@ chosen=%@ picks=%d choices=%d", orDash(self->speed),
                    orDash(self->level), orDash(self->spot),
                    self->chosen ? orDash(self->chosen->objectForKey(ks::str<"name">())) : orDash(nil), self->picks,
                    self->choices);
}

KSString* stringScript(Scripts*, SEL) {
  return ks::str<"var line = document.createElement(\"p\"); line.id = \"fromString\"; "
                 "line.textContent = \"written by the script string\"; "
                 "document.getElementById(\"lines\").appendChild(line);">();
}

id faster(Scripts* self, SEL) {
  KSRelease(self->speed);
  self->speed = KSRetain(ks::str<"99">());
  return nil;
}

id picked(Scripts* self, SEL) {
  self->picks++;
  return nil;
}

id choose(Scripts* self, SEL) {
  self->choices++;
  return nil;
}

void scriptsDealloc(Scripts* self, SEL cmd) {
  for (id held : {reinterpret_cast<id>(self->hands),
                  reinterpret_cast<id>(self->speed), reinterpret_cast<id>(self->level),
                  reinterpret_cast<id>(self->spots), reinterpret_cast<id>(self->spot), reinterpret_cast<id>(self->tree),
                  reinterpret_cast<id>(self->node), reinterpret_cast<id>(self->chosen)})
    KSRelease(held);
  ks::sendSuper<void>(&Scripts::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Scripts, VLComponent);
KS_REGISTER_CLASS(Scripts,
                  {ks::method<summary>("summary"), ks::method<stringScript>("stringScript"),
                   ks::method<faster>("faster"), ks::method<picked>("picked"), ks::method<choose>("choose"),
                   ks::method<scriptsDealloc>("dealloc")},
                  {},
                  {ks::ivar<&Scripts::hands>("hands"),
                   ks::ivar<&Scripts::speed>("speed"), ks::ivar<&Scripts::level>("level"),
                   ks::ivar<&Scripts::spots>("spots"), ks::ivar<&Scripts::spot>("spot"),
                   ks::ivar<&Scripts::tree>("tree"), ks::ivar<&Scripts::node>("node"),
                   ks::ivar<&Scripts::chosen>("chosen"), ks::ivar<&Scripts::picks>("picks"),
                   ks::ivar<&Scripts::choices>("choices")});
