// KSSubrangeData, a window of _range on an immutable data object that it
// retains for its whole life. Windows never nest: a window asked of a
// window is taken on the underlying data at the combined location, so
// reading through any window costs one indirection. _range always lies
// within the underlying data.
#include "keelson/collections/KSConcreteData.h"

#include "keelson/objects/KSRaise.h"

namespace {

using ks::sel;
using namespace ks::data;

uint32_t length(KSSubrangeData* self, SEL) { return self->_range.length; }

const void* bytes(KSSubrangeData* self, SEL) {
  return static_cast<const uint8_t*>(self->_data->bytes()) + self->_range.location;
}

id copyWithZone(KSSubrangeData* self, SEL, KSZone*) { return self->retain(); }

BOOL bytesAreVM(KSSubrangeData* self, SEL) { return self->_data->_bytesAreVM(); }

id init(KSSubrangeData* self, SEL _cmd) {
  KSString* proem = _KSMethodExceptionProem(self, _cmd);
  self->dealloc();
  ks::raise(KSGenericException, "%@: should never be called", proem);
}

KSSubrangeData* initWithDataRange(KSSubrangeData* self, SEL _cmd, KSData* data, KSRange range) {
  uint32_t length = data ? data->length() : 0;
  if (!within(range.location, range.length, length)) {
    KSString* proem = _KSMethodExceptionProem(self, _cmd);
    self->dealloc();
    if (range.length == 0)
      ks::raise(KSRangeException, "%@: location %u exceeds data length %u", proem, range.location, length);
    ks::raise(KSRangeException, "%@: range %@ exceeds data length %u", proem, KSStringFromRange(range), length);
  }
  if (data->isa == KSSubrangeData::class_()) {
    KSSubrangeData* window = ks::as<KSSubrangeData>(data);
    range.location += window->_range.location;
    data = window->_data;
  }
  self->_range = range;
  self->_data = data->copyWithZone(nullptr);
  return self;
}

void dealloc(KSSubrangeData* self, SEL _cmd) {
  KSRelease(self->_data);
  ks::sendSuper<void>(&KSSubrangeData::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSSubrangeData, KSData);
KS_REGISTER_CLASS(KSSubrangeData,
                  {
                      ks::method<retainInline<KSSubrangeData>>("retain"),
                      ks::method<releaseInline<KSSubrangeData>>("release"),
                      ks::method<retainCountInline<KSSubrangeData>>("retainCount"),
                      ks::method<length>("length"),
                      ks::method<bytes>("bytes"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<bytesAreVM>("_bytesAreVM"),
                      ks::method<init>("init"),
                      ks::method<initWithDataRange>("initWithData:range:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSSubrangeData::_range>("_range"), ks::ivar<&KSSubrangeData::_data>("_data")});
