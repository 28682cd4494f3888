// The start of a tree node's init: the init of the class above, taken
// without a super send while the search would find the root's own.
#pragma once

#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_runtime.h"

namespace lx {

// A node's init begins as ks::sendSuper(&Node::_obrt_class, self, init)
// would; while the search from Node's superclass finds the root's own
// init, which answers the receiver, the receiver is taken as it is, and
// making a tree of thousands of nodes makes no super send for it. The
// check is kept per dispatch generation, so a category or posing that
// gives a class above an init of its own is seen at once.
// The root's init is the very function that answers its -self, the
// receiver as it is: the check compares the init the search finds with
// the root's -self.
template <class Node>
inline Node* superInit(Node* self) {
  static ks::KeptClassCheck findsRoot;
  if (findsRoot([] {
        IMP found = class_lookupMethod(Node::_obrt_class.super_class, ks::sel<"init">());
        return found && found == class_lookupMethod(&KSObject::_obrt_class, ks::sel<"self">());
      }))
    return self;
  return ks::sendSuper<Node*>(&Node::_obrt_class, self, ks::sel<"init">());
}

}  // namespace lx
