// The methods of KSWindowTemplate and its archive. The content view is
// taken from the window when the template is made (the window keeps its
// own) and given to the window nibInstantiate makes.
#include "platform/glasswork/KSWindowTemplate.h"

#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSWindowTemplate::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::value<&KSWindowTemplate::_windowRect>("windowRect"),
    gw::coding::value<&KSWindowTemplate::_minSize>("minSize"),
    gw::coding::object<&KSWindowTemplate::_title>("title", &KSString::_classSlot),
    gw::coding::object<&KSWindowTemplate::_windowClass>("windowClass", &KSString::_classSlot),
    gw::coding::object<&KSWindowTemplate::_contentView>("contentView", &KSView::_classSlot),
    gw::coding::value<&KSWindowTemplate::_styleMask>("styleMask"),
    gw::coding::value<&KSWindowTemplate::_backing>("backing"),
    gw::coding::value<&KSWindowTemplate::_visibleAtLoad>("visibleAtLoad"),
};

id init(KSWindowTemplate* self, SEL) {
  self = ks::sendSuper<KSWindowTemplate*>(&KSWindowTemplate::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_title = ks::str<"">()->retain();
  self->_windowClass = ks::str<"KSWindow">()->retain();
  self->_backing = KSBackingStoreBuffered;
  self->_windowRect = KSMakeRect(0, 0, 0, 0);
  return self;
}

id initWithWindow(KSWindowTemplate* self, SEL cmd, KSWindow* window) {
  if (!window) {
    KSRelease(self);
    ks::raise(KSInvalidArgumentException, "%s: nil window", sel_getName(cmd));
  }
  self = self->init();
  if (!self) return nil;
  self->_windowRect = window->frame();
  KSRelease(self->_title);
  self->_title = ks::as<KSString>(window->title()->copy());
  KSRelease(self->_windowClass);
  self->_windowClass = KSString::class_()->stringWithCString(window->isa->name)->retain();
  self->_contentView = KSRetain(window->contentView());
  self->_styleMask = window->styleMask();
  self->_backing = window->_backing;
  self->_visibleAtLoad = window->isVisible();
  return self;
}

void dealloc(KSWindowTemplate* self, SEL cmd) {
  KSRelease(self->_title);
  KSRelease(self->_windowClass);
  KSRelease(self->_contentView);
  KSRelease(self->_window);
  ks::sendSuper<void>(&KSWindowTemplate::_obrt_class, self, cmd);
}

id nibInstantiate(KSWindowTemplate* self, SEL cmd) {
  if (self->_window) return self->_window;
  Class cls = obrt_getClass(self->_windowClass->cString());
  Class c = cls;
  while (c && c != &KSWindow::_obrt_class) c = c->super_class;
  if (!c)
    ks::raise(KSInvalidArgumentException, "%s: %@ is not a loaded window class", sel_getName(cmd), self->_windowClass);
  KSWindow* window = ks::asClass<KSWindow>(cls)->alloc()->initWithContentRect_styleMask_backing_defer(
      self->_windowRect, self->_styleMask, self->_backing, NO);
  if (!window) return nil;
  window->setTitle(self->_title);
  if (self->_contentView) window->setContentView(self->_contentView);
  if (ks::rootFace(window)->respondsToSelector(ks::sel<"setMinSize:">()))
    ks::send<void>(window, ks::sel<"setMinSize:">(), self->_minSize);
  self->_window = window;
  return window;
}

BOOL isVisibleAtLoad(KSWindowTemplate* self, SEL) { return self->_visibleAtLoad; }
void setVisibleAtLoad(KSWindowTemplate* self, SEL, BOOL flag) { self->_visibleAtLoad = flag; }
KSSize minSize(KSWindowTemplate* self, SEL) { return self->_minSize; }
void setMinSize(KSWindowTemplate* self, SEL, KSSize size) { self->_minSize = size; }

void encodeWithCoder(KSWindowTemplate* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSWindowTemplate* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSWindowTemplate", kVersion);
  self = self->init();
  if (!self) return nil;
  gw::coding::decodeFields(coder, self, "KSWindowTemplate", fields);
  KSRect r = self->_windowRect;
  if (!self->_title || !self->_windowClass || !(r.size.width >= 0 && r.size.height >= 0) ||
      !(self->_minSize.width >= 0 && self->_minSize.height >= 0))
    gw::coding::inconsistent("KSWindowTemplate", "a window without a title or class, or of negative size");
  if (self->_contentView && self->_contentView->_superview)
    gw::coding::inconsistent("KSWindowTemplate", "a content view inside another view");
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(KSWindowTemplate, KSObject);
KS_REGISTER_CLASS(KSWindowTemplate, {
                                        ks::method<init>("init"),
                                        ks::method<initWithWindow>("initWithWindow:"),
                                        ks::method<dealloc>("dealloc"),
                                        ks::method<nibInstantiate>("nibInstantiate"),
                                        ks::method<isVisibleAtLoad>("isVisibleAtLoad"),
                                        ks::method<setVisibleAtLoad>("setVisibleAtLoad:"),
                                        ks::method<minSize>("minSize"),
                                        ks::method<setMinSize>("setMinSize:"),
                                        ks::method<encodeWithCoder>("encodeWithCoder:"),
                                        ks::method<initWithCoder>("initWithCoder:"),
                                    });
