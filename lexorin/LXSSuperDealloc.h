// The end of a tree node's dealloc: the dealloc of the class above, called
// without a super send while the search would find the one expected.
#pragma once

#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_runtime.h"

namespace lx {

// A node's dealloc ends with its superclass's dealloc, as
// ks::sendSuper(&Node::_obrt_class, self, dealloc) would reach it; while
// the search from Node's superclass finds the root's own dealloc, which
// only frees the object (superDealloc), or the library's own dealloc of a
// base node class, Above (superDeallocThrough), that is called straight,
// and freeing a tree of thousands of nodes makes no super send. The check
// is kept per dispatch generation, so a category or posing that changes
// the answer is seen at once.
template <class Node>
inline void superDealloc(Node* self) {
  static ks::KeptClassCheck findsRoot;
  if (findsRoot([] { return ks::findsRootDealloc(Node::_obrt_class.super_class); })) return KSDeallocateObject(self);
  ks::sendSuper<void>(&Node::_obrt_class, self, ks::sel<"dealloc">());
}

template <class Node, auto Above>
inline void superDeallocThrough(Node* self) {
  static ks::KeptClassCheck findsAbove;
  if (findsAbove([] {
        return class_lookupMethod(Node::_obrt_class.super_class, ks::sel<"dealloc">()) == reinterpret_cast<IMP>(Above);
      }))
    return Above(self, ks::sel<"dealloc">());
  ks::sendSuper<void>(&Node::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace lx
