// The methods of KSImage. The pixels are a cairo image surface, made when
// the image is made (or, by reference, on first use); focusing an image
// draws into that same surface through a graphics context kept with it.
// The name registry maps each name to the one image holding it, unretained:
// an image leaves it when freed, so the name is free again.
#include "platform/glasswork/KSImage.h"

#include <cmath>
#include <map>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSDrawing.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSImageCodecs.h"

namespace {

using gw::Drawing;

// Never destroyed: images read from bundles stay registered for the life of
// the process, past the static destructors.
std::map<std::string, KSImage*>& registry() {
  static auto* names = new std::map<std::string, KSImage*>;
  return *names;
}

cairo_surface_t* pixelsOf(KSImage* image) { return static_cast<cairo_surface_t*>(image->_pixels); }

// Releases a half-made image when its init raises.
struct InitGuard {
  KSImage* image;
  ~InitGuard() {
    if (image) KSRelease(image);
  }
};

// Takes surface as the image's pixels (null: not valid).
KSImage* adopt(KSImage* self, cairo_surface_t* surface) {
  self->_pixels = surface;
  self->_valid = surface ? YES : NO;
  if (surface)
    self->_size = KSMakeSize(static_cast<float>(cairo_image_surface_get_width(surface)),
                             static_cast<float>(cairo_image_surface_get_height(surface)));
  return self;
}

cairo_surface_t* decodeData(KSData* data) {
  return data ? gw::decodeImage(static_cast<const unsigned char*>(data->bytes()), data->length()) : nullptr;
}

cairo_surface_t* decodeFile(KSString* path) {
  return path ? decodeData(KSData::class_()->dataWithContentsOfFile(path)) : nullptr;
}

// A file made by reference is read on first use.
void load(KSImage* self) {
  if (!self->_path) return;
  // Read once: a file that raises is not read again, and is no longer held.
  struct Drop {
    KSString* path;
    ~Drop() { KSRelease(path); }
  } drop{self->_path};
  self->_path = nil;
  self->_valid = NO;
  adopt(self, decodeFile(drop.path));
}

id initWithContentsOfFile(KSImage* self, SEL, KSString* path) {
  InitGuard guard{self};
  adopt(self, decodeFile(path));
  guard.image = nullptr;
  if (!self->_valid) {
    KSRelease(self);
    return nil;
  }
  return self;
}

id initByReferencingFile(KSImage* self, SEL, KSString* path) {
  self->_path = KSRetain(path);
  self->_valid = path ? YES : NO;  // until the file is read
  return self;
}

id initWithData(KSImage* self, SEL, KSData* data) {
  InitGuard guard{self};
  adopt(self, decodeData(data));
  guard.image = nullptr;
  if (!self->_valid) {
    KSRelease(self);
    return nil;
  }
  return self;
}

cairo_surface_t* clearSurface(KSSize size, SEL _cmd) {
  if (!(size.width >= 0 && size.height >= 0 && size.width <= gw::largestImageSide &&
        size.height <= gw::largestImageSide)) {
    ks::raise(KSInvalidArgumentException, "%s: size %gx%g is negative or too large", sel_getName(_cmd),
              static_cast<double>(size.width), static_cast<double>(size.height));
  }
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(size.width)),
                                    static_cast<int>(std::ceil(size.height)));
}

id initWithSize(KSImage* self, SEL _cmd, KSSize size) {
  InitGuard guard{self};
  adopt(self, clearSurface(size, _cmd));
  guard.image = nullptr;
  return self;
}

id initFromImage(KSImage* self, SEL _cmd, KSImage* image, KSRect rect) {
  InitGuard guard{self};
  if (!image || !image->isValid())
    ks::raise(KSInvalidArgumentException, "%s: no image to cut from", sel_getName(_cmd));
  load(image);
  // Whole pixels of the rectangle that lie inside the image.
  double width = image->_size.width, height = image->_size.height;
  double x0 = std::fmax(0, std::floor(rect.origin.x)), y0 = std::fmax(0, std::floor(rect.origin.y));
  double x1 = std::fmin(width, std::ceil(rect.origin.x + rect.size.width));
  double y1 = std::fmin(height, std::ceil(rect.origin.y + rect.size.height));
  KSSize size = KSMakeSize(static_cast<float>(std::fmax(0, x1 - x0)), static_cast<float>(std::fmax(0, y1 - y0)));
  cairo_surface_t* cut = clearSurface(size, _cmd);
  cairo_t* cr = cairo_create(cut);
  // The image's top row is its highest y.
  cairo_set_source_surface(cr, pixelsOf(image), -x0, -(height - y1));
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  adopt(self, cut);
  guard.image = nullptr;
  return self;
}

void dealloc(KSImage* self, SEL _cmd) {
  if (self->_name) {
    registry().erase(self->_name->UTF8String());
    KSRelease(self->_name);
  }
  KSRelease(self->_path);
  KSRelease(self->_context);
  if (self->_pixels) cairo_surface_destroy(pixelsOf(self));
  ks::sendSuper<void>(&KSImage::_obrt_class, self, _cmd);
}

KSSize size(KSImage* self, SEL) {
  load(self);
  return self->_size;
}

BOOL isValid(KSImage* self, SEL) {
  load(self);
  return self->_valid;
}

id name(KSImage* self, SEL) { return self->_name; }

BOOL setName(KSImage* self, SEL, KSString* name) {
  if (name) {
    auto found = registry().find(name->UTF8String());
    if (found != registry().end()) return found->second == self ? YES : NO;
  }
  if (self->_name) registry().erase(self->_name->UTF8String());
  KSRelease(self->_name);
  self->_name = name ? name->copy() : nil;
  if (name) registry()[name->UTF8String()] = self;
  return YES;
}

// The image's own context, drawing into its pixels.
KSGraphicsContext* contextOf(KSImage* self) {
  if (self->_context) return self->_context;
  KSGraphicsContext* context = KSGraphicsContext::class_()->imageContextWithSize(self->_size);
  Drawing* d = gw::drawingOf(context);
  cairo_destroy(d->cr);
  cairo_surface_destroy(d->surface);
  d->surface = cairo_surface_reference(pixelsOf(self));
  d->cr = cairo_create(d->surface);
  cairo_set_antialias(d->cr, CAIRO_ANTIALIAS_NONE);
  self->_context = KSRetain(context);
  return context;
}

void lockFocus(KSImage* self, SEL _cmd) {
  if (!isValid(self, _cmd))
    ks::raise(KSInvalidArgumentException, "%s: the image is not valid", sel_getName(_cmd));
  KSSize s = self->_size;
  gw::focus(contextOf(self), gw::Transform{}, KSMakeRect(0, 0, s.width, s.height), "KSImage");
}

void unlockFocus(KSImage* self, SEL) {
  if (self->_context && gw::focusedContext() == self->_context) {
    cairo_surface_flush(pixelsOf(self));
    gw::unfocus();
  }
}

cairo_operator_t operatorOf(int operation, const char* caller) {
  switch (operation) {
    case KSCompositeClear: return CAIRO_OPERATOR_CLEAR;
    case KSCompositeCopy: return CAIRO_OPERATOR_SOURCE;
    case KSCompositeSourceOver: return CAIRO_OPERATOR_OVER;
    case KSCompositeSourceIn: return CAIRO_OPERATOR_IN;
    case KSCompositeSourceOut: return CAIRO_OPERATOR_OUT;
    case KSCompositeSourceAtop: return CAIRO_OPERATOR_ATOP;
    case KSCompositeDestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case KSCompositeDestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case KSCompositeDestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case KSCompositeDestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case KSCompositeXOR: return CAIRO_OPERATOR_XOR;
    case KSCompositeHighlight: return CAIRO_OPERATOR_OVER;
    case KSCompositePlusLighter: return CAIRO_OPERATOR_ADD;
    default: break;
  }
  ks::raise(KSInvalidArgumentException, "%s: compositing operation %d is not one the kit draws", caller, operation);
}

// Composites the part from (image coordinates) of self with its lower left
// corner at point, by op with the source's alpha scaled by fraction. The
// operation is bounded by the part's rectangle: outside it the destination
// stays as it was, whatever the operation.
void composite(KSImage* self, KSPoint point, KSRect from, int operation, double fraction, const char* caller) {
  cairo_operator_t op = operatorOf(operation, caller);
  Drawing* d = gw::focused();
  if (!d || !isValid(self, nullptr)) return;
  double imageHeight = self->_size.height;
  double x0 = std::fmax(0, from.origin.x), y0 = std::fmax(0, from.origin.y);
  double x1 = std::fmin(self->_size.width, from.origin.x + from.size.width);
  double y1 = std::fmin(imageHeight, from.origin.y + from.size.height);
  if (x1 <= x0 || y1 <= y0) return;
  double dx = point.x, dy = point.y;
  cairo_user_to_device(d->cr, &dx, &dy);
  // Whole device pixels, so a composite copies pixels as they are.
  dx = std::round(dx);
  dy = std::round(dy);
  double w = x1 - x0, h = y1 - y0;
  cairo_t* cr = d->cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  if (d->recording) {
    char text[64];
    snprintf(text, sizeof text, " operation %d", operation);
    std::string line = std::string(fraction < 1 ? "dissolve " : "composite ") + gw::windowRect(d, dx, dy - h, dx + w, dy) + text;
    if (fraction < 1) {
      snprintf(text, sizeof text, " fraction %g", std::round(fraction * 10000) / 10000);
      line += text;
    }
    gw::record(d, line);
  }
  cairo_rectangle(cr, dx, dy - h, w, h);
  cairo_clip(cr);
  cairo_set_source_surface(cr, pixelsOf(self), dx - x0, dy - imageHeight + y0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, op);
  if (fraction < 1)
    cairo_paint_with_alpha(cr, fraction);
  else
    cairo_paint(cr);
  cairo_restore(cr);
}

KSRect whole(KSImage* self) { return KSMakeRect(0, 0, self->_size.width, self->_size.height); }

void compositeToPoint(KSImage* self, SEL _cmd, KSPoint point, int operation) {
  load(self);
  composite(self, point, whole(self), operation, 1, sel_getName(_cmd));
}
void compositeFromRect(KSImage* self, SEL _cmd, KSPoint point, KSRect rect, int operation) {
  composite(self, point, rect, operation, 1, sel_getName(_cmd));
}
double fractionOf(float fraction) { return fraction < 0 ? 0 : fraction > 1 ? 1 : fraction; }
void dissolveToPoint(KSImage* self, SEL _cmd, KSPoint point, float fraction) {
  load(self);
  composite(self, point, whole(self), KSCompositeSourceOver, fractionOf(fraction), sel_getName(_cmd));
}
void dissolveFromRect(KSImage* self, SEL _cmd, KSPoint point, KSRect rect, float fraction) {
  composite(self, point, rect, KSCompositeSourceOver, fractionOf(fraction), sel_getName(_cmd));
}

KSData* dataOf(const std::string& bytes) {
  return bytes.empty() ? nil : KSData::class_()->dataWithBytes_length(bytes.data(), static_cast<uint32_t>(bytes.size()));
}
id tiff(KSImage* self, SEL _cmd) { return isValid(self, _cmd) ? dataOf(gw::encodeTIFF(pixelsOf(self))) : nil; }
id png(KSImage* self, SEL _cmd) { return isValid(self, _cmd) ? dataOf(gw::encodePNG(pixelsOf(self))) : nil; }

id imageWithData(Class self, SEL, KSData* data) {
  KSImage* image = ks::asClass<KSImage>(self)->alloc()->initWithData(data);
  return image ? image->autorelease() : nil;
}

id fileTypes(Class, SEL) {
  return KSArray::class_()->arrayWithObjects(ks::str<"tiff">(), ks::str<"tif">(), ks::str<"png">());
}

// The image of name among bundle's resources, or nil.
KSImage* fromBundle(Class cls, KSBundle* bundle, KSString* name) {
  if (!bundle) return nil;
  for (KSString* type : {ks::str<"tiff">(), ks::str<"tif">(), ks::str<"png">()}) {
    if (KSString* path = bundle->pathForResource_ofType(name, type)) {
      KSImage* image = ks::asClass<KSImage>(cls)->alloc()->initWithContentsOfFile(path);
      if (image) return image;
    }
  }
  return nil;
}

id imageNamed(Class self, SEL, KSString* name) {
  if (!name) return nil;
  auto found = registry().find(name->UTF8String());
  if (found != registry().end()) return found->second;
  KSImage* image = fromBundle(self, KSBundle::class_()->mainBundle(), name);
  if (!image) image = fromBundle(self, KSBundle::class_()->bundleForClass(KSImage::class_()), name);
  // Kept for the process under its name, as the registry's own.
  if (image) image->setName(name);
  return image;
}

}  // namespace

extern "C" void KSRectFillUsingOperation(KSRect rect, int operation) {
  cairo_operator_t op = operatorOf(operation, "KSRectFillUsingOperation");
  Drawing* d = gw::focused();
  if (!d) return;
  cairo_save(d->cr);
  cairo_rectangle(d->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  if (d->recording) {
    char text[32];
    snprintf(text, sizeof text, " operation %d", operation);
    gw::record(d, "fill " + gw::pathExtentsText(d) + " " + gw::colourText(d) + text);
  }
  cairo_clip(d->cr);
  cairo_set_operator(d->cr, op);
  cairo_paint(d->cr);
  cairo_restore(d->cr);
}

KS_CLASS_DEFINITION(KSImage, KSObject);
KS_REGISTER_CLASS(KSImage,
                  {
                      ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
                      ks::method<initByReferencingFile>("initByReferencingFile:"),
                      ks::method<initWithData>("initWithData:"),
                      ks::method<initWithSize>("initWithSize:"),
                      ks::method<initFromImage>("initFromImage:rect:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<size>("size"),
                      ks::method<isValid>("isValid"),
                      ks::method<name>("name"),
                      ks::method<setName>("setName:"),
                      ks::method<lockFocus>("lockFocus"),
                      ks::method<unlockFocus>("unlockFocus"),
                      ks::method<compositeToPoint>("compositeToPoint:operation:"),
                      ks::method<compositeFromRect>("compositeToPoint:fromRect:operation:"),
                      ks::method<dissolveToPoint>("dissolveToPoint:fraction:"),
                      ks::method<dissolveFromRect>("dissolveToPoint:fromRect:fraction:"),
                      ks::method<tiff>("TIFFRepresentation"),
                      ks::method<png>("PNGRepresentation"),
                  },
                  {
                      ks::method<imageWithData>("imageWithData:"),
                      ks::method<fileTypes>("imageFileTypes"),
                      ks::method<imageNamed>("imageNamed:"),
                  });
