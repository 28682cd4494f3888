// The coder's geometry operations: a point or a size as the two floats "ff",
// a rectangle as the four floats "ffff", each in field order. A decode
// fills every field or raises; nothing is answered half read.
#include "keelson/objects/KSCoder.h"

namespace {

void encodePoint(KSCoder* self, SEL, KSPoint point) { self->encodeValuesOfObrtTypes("ff", &point.x, &point.y); }

void encodeSize(KSCoder* self, SEL, KSSize size) { self->encodeValuesOfObrtTypes("ff", &size.width, &size.height); }

void encodeRect(KSCoder* self, SEL, KSRect rect) {
  self->encodeValuesOfObrtTypes("ffff", &rect.origin.x, &rect.origin.y, &rect.size.width, &rect.size.height);
}

KSPoint decodePoint(KSCoder* self, SEL) {
  KSPoint point{0, 0};
  self->decodeValuesOfObrtTypes("ff", &point.x, &point.y);
  return point;
}

KSSize decodeSize(KSCoder* self, SEL) {
  KSSize size{0, 0};
  self->decodeValuesOfObrtTypes("ff", &size.width, &size.height);
  return size;
}

KSRect decodeRect(KSCoder* self, SEL) {
  KSRect rect{{0, 0}, {0, 0}};
  self->decodeValuesOfObrtTypes("ffff", &rect.origin.x, &rect.origin.y, &rect.size.width, &rect.size.height);
  return rect;
}

}  // namespace

KS_REGISTER_CATEGORY(KSCoder, Geometry,
                     {
                         ks::method<encodePoint>("encodePoint:"),
                         ks::method<encodeSize>("encodeSize:"),
                         ks::method<encodeRect>("encodeRect:"),
                         ks::method<decodePoint>("decodePoint"),
                         ks::method<decodeSize>("decodeSize"),
                         ks::method<decodeRect>("decodeRect"),
                     });
