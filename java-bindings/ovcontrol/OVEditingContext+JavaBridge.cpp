// The editing context's target actions without a sender, as Java calls
// them: each runs the action with a nil sender.
#include "keelson/objects/KSObject.h"

namespace {
void refault(id self, SEL) { ks::send<void>(self, ks::sel<"refault:">(), static_cast<id>(nil)); }
void refetch(id self, SEL) { ks::send<void>(self, ks::sel<"refetch:">(), static_cast<id>(nil)); }
void undo(id self, SEL) { ks::send<void>(self, ks::sel<"undo:">(), static_cast<id>(nil)); }
void redo(id self, SEL) { ks::send<void>(self, ks::sel<"redo:">(), static_cast<id>(nil)); }
}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, JavaBridge,
                     {ks::method<refault>("refault"), ks::method<refetch>("refetch"), ks::method<undo>("undo"),
                      ks::method<redo>("redo")});
