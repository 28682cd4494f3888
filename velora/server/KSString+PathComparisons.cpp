// The category PathComparisons of KSString: whether two spellings name one
// path. Both are standardized first, so redundant components such as "."
// do not count; letter case does, since paths on this platform are
// case-sensitive.
#include "keelson/text/KSString.h"

namespace {

BOOL pathIsEqualToString(KSString* self, SEL, KSString* path) {
  if (!path) return NO;
  return self->stringByStandardizingPath()->isEqualToString(path->stringByStandardizingPath());
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, PathComparisons, {ks::method<pathIsEqualToString>("pathIsEqualToString:")});
