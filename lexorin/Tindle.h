// Tindle, the flavour of Tindle scripts (extension "vls"), parsed by
// VLParser. Its global scope holds nil, YES, NO, output and KSNotFound and
// is shared by every Tindle script of the process; the web framework adds
// the application to it as "VLApp". The compatibility flag with the web
// framework's earlier release is process-wide.
#pragma once

#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptFlavor.h"


struct Tindle : LXSScriptFlavor {
  template <class Self>
  struct Meta : LXSScriptFlavor::Meta<Self> {
    Tindle* tindle() { return ks::send<Tindle*>(this, ks::sel<"tindle">()); }
    LXSTypedScope* globalScope() { return ks::send<LXSTypedScope*>(this, ks::sel<"globalScope">()); }
    BOOL requiresVLF35Compatibility() { return ks::send<BOOL>(this, ks::sel<"requiresVLF35Compatibility">()); }
    void setRequiresVLF35Compatibility(char flag) {
      ks::send<void>(this, ks::sel<"setRequiresVLF35Compatibility:">(), flag);
    }
  };
  KS_CLASS_FACE(Tindle)
};
