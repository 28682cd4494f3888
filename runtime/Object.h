// The runtime's own root classes: Object, the older root that other
// libraries extend, Protocol, the class of protocol objects, and the class
// that freed objects take.
#pragma once

#include "runtime/ks_runtime.h"

struct Object : obrt_object {
  struct Meta : obrt_class {
    // From the scripting library's category LXSPortCoding (lexorin): the
    // class itself, so that a class object crosses a port coder as itself.
    id replacementObjectForPortCoder(id coder) {
      return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
    }
  };
  KS_CLASS_FACE(Object)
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
