// A library of one archivable class that neither the kit nor its test
// program link: gw-nibc loads it when a description names it under
// "libraries", and the test loads it only after showing that a file
// naming its class does not load it.
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSObject.h"

struct GWNibPluginObject : KSObject {
  KS_CLASS_FACE(GWNibPluginObject)
  int level;
};

namespace {

int level(GWNibPluginObject* self, SEL) { return self->level; }
void setLevel(GWNibPluginObject* self, SEL, int l) { self->level = l; }
void encodeWithCoder(GWNibPluginObject* self, SEL, KSCoder* coder) { coder->encodeValueOfObrtType_at("i", &self->level); }
id initWithCoder(GWNibPluginObject* self, SEL, KSCoder* coder) {
  coder->decodeValueOfObrtType_at("i", &self->level);
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(GWNibPluginObject, KSObject);
KS_REGISTER_CLASS(GWNibPluginObject, {
                                         ks::method<level>("level"),
                                         ks::method<setLevel>("setLevel:"),
                                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                                         ks::method<initWithCoder>("initWithCoder:"),
                                     });
