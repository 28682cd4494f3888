// What the base library's categories on the older root class share: the
// reference counting of KSCompatibility, through the side table of extra
// counts (an instance's count is 1 plus its extra count), and the freeing
// that a last release ends in.
#pragma once

#include "runtime/Object.h"

namespace ks::older {

id retain(id self, SEL);
uint32_t retainCount(id self, SEL);
id autorelease(id self, SEL);
// Sends free, unless an unarchiver of this thread is decoding the object and
// objects decoded inside it refer to it: then it is kept until the
// unarchiver ends. Either way the unarchiver learns that its initializer
// let it go, so it is never freed twice.
void freeObject(id self);

}  // namespace ks::older
