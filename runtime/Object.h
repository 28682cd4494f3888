// The runtime's own root classes: Object, the older root that other
// libraries extend, Protocol, the class of protocol objects, and the class
// that freed objects take. Object keeps no reference count: an instance
// lives until it is sent free, and the base library's category on it
// counts references in its side table. Protocol objects are records of the
// program and are never freed: they ignore counting and free.
#pragma once

#include "runtime/ks_runtime.h"

struct Object : obrt_object {
  struct Meta : obrt_class {
    // A new instance in zone (the default zone for null), all zero but its class.
    id allocFromZone(KXZone* zone) { return ks::send<id>(this, ks::sel<"allocFromZone:">(), zone); }
    // The receiver takes the place of cls (class_poseAs); answers the receiver.
    Class poseAs(Class cls) { return ks::send<Class>(this, ks::sel<"poseAs:">(), cls); }
    BOOL instancesRespondTo(SEL sel) { return ks::send<BOOL>(this, ks::sel<"instancesRespondTo:">(), sel); }
    IMP instanceMethodFor(SEL sel) { return ks::send<IMP>(this, ks::sel<"instanceMethodFor:">(), sel); }
    BOOL conformsTo(Protocol* protocol) { return ks::send<BOOL>(this, ks::sel<"conformsTo:">(), protocol); }
    // From the scripting library's category LXSPortCoding (lexorin): the
    // class itself, so that a class object crosses a port coder as itself.
    id replacementObjectForPortCoder(id coder) {
      return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
    }
  };
  KS_CLASS_FACE(Object)

  // Frees the receiver (its class may free what it holds first); answers nil.
  id free() { return ks::send<id>(this, ks::sel<"free">()); }
  KXZone* zone() { return ks::send<KXZone*>(this, ks::sel<"zone">()); }
  // A copy of the receiver's bytes in zone (the default zone for null).
  id copyFromZone(KXZone* zone) { return ks::send<id>(this, ks::sel<"copyFromZone:">(), zone); }
  BOOL respondsTo(SEL sel) { return ks::send<BOOL>(this, ks::sel<"respondsTo:">(), sel); }
  BOOL conformsTo(Protocol* protocol) { return ks::send<BOOL>(this, ks::sel<"conformsTo:">(), protocol); }
  BOOL isKindOf(Class cls) { return ks::send<BOOL>(this, ks::sel<"isKindOf:">(), cls); }
  BOOL isMemberOf(Class cls) { return ks::send<BOOL>(this, ks::sel<"isMemberOf:">(), cls); }
  id perform_with(SEL sel, id a) { return ks::send<id>(this, ks::sel<"perform:with:">(), sel, a); }
  id perform_with_with(SEL sel, id a, id b) { return ks::send<id>(this, ks::sel<"perform:with:with:">(), sel, a, b); }
  IMP methodFor(SEL sel) { return ks::send<IMP>(this, ks::sel<"methodFor:">(), sel); }
  // Refuses the message through the runtime's refusal hook (which the base
  // library turns into an exception); unanswered messages end here.
  void doesNotRecognize(SEL sel) { ks::send<void>(this, ks::sel<"doesNotRecognize:">(), sel); }
};

struct ProtocolObject : Object {
  KS_CLASS_FACE(ProtocolObject)
  const char* protocol_name;
  obrt_protocol_list* protocol_list;
  obrt_method_description_list* instance_methods;
  obrt_method_description_list* class_methods;
};

struct FreedObject : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(FreedObject)
};
