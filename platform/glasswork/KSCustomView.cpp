// The custom-class records of interface files. Each archives its class
// name after what its superclass writes; awakeAfterUsingCoder: answers the
// real object, owned by the decoder as the record was.
#include "platform/glasswork/KSCustomView.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/GWNibReading.h"

namespace {

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool viewVersioned = gw::coding::setVersion(&KSCustomView::_obrt_class, kVersion);
[[maybe_unused]] const bool objectVersioned = gw::coding::setVersion(&KSCustomObject::_obrt_class, kVersion);

Class loadedKindOf(KSString* name, Class ancestor, const char* record) {
  Class cls = name ? obrt_getClass(name->cString()) : nil;
  Class c = cls;
  while (c && c != ancestor) c = c->super_class;
  if (!c)
    ks::raise(KSInconsistentArchiveException, "*** %s: unknown class %s", record, name ? name->cString() : "(none)");
  return cls;
}

void setName(KSString** slot, KSString* name) {
  KSString* copied = name ? ks::as<KSString>(name->copy()) : nil;
  KSRelease(*slot);
  *slot = copied;
}

// ---- Views.

void viewSetClassName(KSCustomView* self, SEL, KSString* name) { setName(&self->_className, name); }
id viewClassName(KSCustomView* self, SEL) { return self->_className; }
void viewDealloc(KSCustomView* self, SEL cmd) {
  KSRelease(self->_className);
  ks::sendSuper<void>(&KSCustomView::_obrt_class, self, cmd);
}
void viewEncode(KSCustomView* self, SEL cmd, KSCoder* coder) {
  ks::sendSuper<void>(&KSCustomView::_obrt_class, self, cmd, coder);
  coder->encodeObject(self->_className);
}
id viewDecode(KSCustomView* self, SEL cmd, KSCoder* coder) {
  self = ks::sendSuper<KSCustomView*>(&KSCustomView::_obrt_class, self, cmd, coder);
  if (!self) return nil;
  gw::coding::checkVersion(coder, "KSCustomView", kVersion);
  self->_className =
      KSRetain(ks::as<KSString>(gw::coding::decodeChecked(coder, KSString::class_(), "KSCustomView", "className")));
  return self;
}
id viewAwake(KSCustomView* self, SEL, KSCoder*) {
  if (gw::nib::readingForText()) return self;
  Class cls = loadedKindOf(self->_className, &KSView::_obrt_class, "KSCustomView");
  KSView* view = ks::asClass<KSView>(cls)->alloc()->initWithFrame(self->_frame);
  view->setAutoresizingMask(self->_autoresizingMask);
  view->setTag(self->_tag);
  while (self->_subviews->count() > 0) {
    KSView* sub = ks::as<KSView>(self->_subviews->objectAtIndex(0));
    view->addSubview(sub);  // moves it
  }
  KSRelease(self);
  return view;
}

// ---- Other objects.

void objectSetClassName(KSCustomObject* self, SEL, KSString* name) { setName(&self->_className, name); }
id objectClassName(KSCustomObject* self, SEL) { return self->_className; }
void objectDealloc(KSCustomObject* self, SEL cmd) {
  KSRelease(self->_className);
  ks::sendSuper<void>(&KSCustomObject::_obrt_class, self, cmd);
}
void objectEncode(KSCustomObject* self, SEL, KSCoder* coder) { coder->encodeObject(self->_className); }
id objectDecode(KSCustomObject* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSCustomObject", kVersion);
  self = ks::sendSuper<KSCustomObject*>(&KSCustomObject::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_className =
      KSRetain(ks::as<KSString>(gw::coding::decodeChecked(coder, KSString::class_(), "KSCustomObject", "className")));
  return self;
}
id objectAwake(KSCustomObject* self, SEL, KSCoder*) {
  if (gw::nib::readingForText()) return self;
  Class cls = loadedKindOf(self->_className, &KSObject::_obrt_class, "KSCustomObject");
  id object = ks::send<id>(ks::send<id>(cls, ks::sel<"alloc">()), ks::sel<"init">());
  KSRelease(self);
  return object;
}

thread_local bool forText = false;
thread_local bool building = false;

}  // namespace

namespace gw::nib {
bool readingForText() { return forText; }
ReadingForText::ReadingForText() : was_(forText) { forText = true; }
ReadingForText::~ReadingForText() { forText = was_; }
bool layoutDeferred() { return forText || building; }
BuildingForArchive::BuildingForArchive() : was_(building) { building = true; }
BuildingForArchive::~BuildingForArchive() { building = was_; }
}  // namespace gw::nib

KS_CLASS_DEFINITION(KSCustomView, KSView);
KS_REGISTER_CLASS(KSCustomView, {
                                    ks::method<viewSetClassName>("setCustomClassName:"),
                                    ks::method<viewClassName>("customClassName"),
                                    ks::method<viewDealloc>("dealloc"),
                                    ks::method<viewEncode>("encodeWithCoder:"),
                                    ks::method<viewDecode>("initWithCoder:"),
                                    ks::method<viewAwake>("awakeAfterUsingCoder:"),
                                });
KS_CLASS_DEFINITION(KSCustomObject, KSObject);
KS_REGISTER_CLASS(KSCustomObject, {
                                      ks::method<objectSetClassName>("setCustomClassName:"),
                                      ks::method<objectClassName>("customClassName"),
                                      ks::method<objectDealloc>("dealloc"),
                                      ks::method<objectEncode>("encodeWithCoder:"),
                                      ks::method<objectDecode>("initWithCoder:"),
                                      ks::method<objectAwake>("awakeAfterUsingCoder:"),
                                  });
