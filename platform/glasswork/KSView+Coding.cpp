// Archiving of views: frame, bounds, autoresizing, tag, the key-view link
// (conditional) and the subviews. Decoding runs the class's initWithFrame:
// on the decoded frame first, so every subclass starts from its own
// defaults and then reads its fields over them. A view whose subviews hold
// the view itself or an ancestor still being read is refused before any
// subview is added, so no half-linked tree is left behind.
#include <algorithm>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRaise.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSView.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSView::_obrt_class, kVersion);

// The views of this thread whose subviews are being read, outermost first.
thread_local std::vector<KSView*> beingRead;

struct Reading {
  explicit Reading(KSView* view) { beingRead.push_back(view); }
  ~Reading() { beingRead.pop_back(); }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
};

const Field fields[] = {
    gw::coding::value<&KSView::_autoresizingMask>("autoresizingMask"),
    gw::coding::value<&KSView::_autoresizesSubviews>("autoresizesSubviews"),
    gw::coding::value<&KSView::_tag>("tag"),
    gw::coding::weak<&KSView::_nextKeyView>("nextKeyView", &KSView::_classSlot),
};

void encodeWithCoder(KSView* self, SEL, KSCoder* coder) {
  coder->encodeRect(self->_frame);
  coder->encodeRect(self->_bounds);
  gw::coding::encodeFields(coder, self, fields);
  coder->encodeObject(self->_subviews);
}

id initWithCoder(KSView* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSView", kVersion);
  KSRect frame = coder->decodeRect();
  KSRect bounds = coder->decodeRect();
  if (!(frame.size.width >= 0 && frame.size.height >= 0 && (bounds.size.width > 0) == (frame.size.width > 0) &&
        (bounds.size.height > 0) == (frame.size.height > 0)))
    gw::coding::inconsistent("KSView", "a frame or bounds of negative size");
  self = self->initWithFrame(frame);
  if (!self) return nil;
  // A view its own contents referred to is not freed by the unarchiver when
  // its reading fails: it frees itself, so nothing of it leaks.
  ks::FreeReceiverOnRaise freeOnRaise(self);
  if (bounds.size.width > 0 && bounds.size.height > 0) self->_bounds = bounds;
  KSView* nextKeyView = nil;
  gw::coding::decodeFields(coder, self, "KSView", fields);
  std::swap(nextKeyView, self->_nextKeyView);
  KSArray* subviews = nil;
  {
    Reading reading(self);
    subviews = ks::as<KSArray>(gw::coding::decodeChecked(coder, KSArray::class_(), "KSView", "subviews"));
  }
  uint32_t n = subviews ? subviews->count() : 0;
  for (uint32_t i = 0; i < n; i++) {
    KSView* view = ks::asIfInstance<KSView>(subviews->objectAtIndex(i));
    if (!view) gw::coding::inconsistent("KSView", "a subview that is not a view");
    if (view == self || std::find(beingRead.begin(), beingRead.end(), view) != beingRead.end())
      gw::coding::inconsistent("KSView", "a view that contains itself");
    if (view->_superview || subviews->indexOfObjectIdenticalTo(view) != i)
      gw::coding::inconsistent("KSView", "a subview of two views");
  }
  // What initWithFrame: added is replaced by what was archived.
  while (self->_subviews->count() > 0) ks::as<KSView>(self->_subviews->lastObject())->removeFromSuperview();
  for (uint32_t i = 0; i < n; i++) self->addSubview(ks::as<KSView>(subviews->objectAtIndex(i)));
  self->setNextKeyView(nextKeyView);
  freeOnRaise.dismiss();
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSView, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
