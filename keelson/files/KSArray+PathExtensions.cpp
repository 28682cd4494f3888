// The category KSArrayPathExtensions: path operations over an array of
// path strings. Each answers a new autoreleased array and leaves the
// receiver as it was.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"

namespace {

KSArray* pathsMatchingExtensions(KSArray* self, SEL, KSArray* extensions) {
  KSMutableArray* result = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = self->count(); i < n; i++) {
    KSString* path = ks::as<KSString>(self->objectAtIndex(i));
    KSString* extension = path->pathExtension();
    if (extension->length() && extensions->indexOfObject(extension) != KSNotFound) result->addObject(path);
  }
  return result;
}

KSArray* stringsByAppendingPathComponent(KSArray* self, SEL, KSString* component) {
  uint32_t n = self->count();
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; i++)
    result->addObject(ks::as<KSString>(self->objectAtIndex(i))->stringByAppendingPathComponent(component));
  return result;
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, KSArrayPathExtensions,
                     {ks::method<pathsMatchingExtensions>("pathsMatchingExtensions:"),
                      ks::method<stringsByAppendingPathComponent>("stringsByAppendingPathComponent:")});
