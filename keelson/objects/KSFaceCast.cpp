// The failure of a checked conversion between faces: a raise that names the
// class the object has and the class the caller expected. Nothing here
// keeps state.
#include "keelson/objects/KSFaceCast.h"

#include "keelson/objects/KSRaise.h"

namespace ks::detail {

void raiseNotKindOf(Class actual, Class expected) {
  ks::raise(KSInvalidArgumentException, "%s is not a kind of %s", class_getName(actual), class_getName(expected));
}

}  // namespace ks::detail
