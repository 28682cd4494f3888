// The class-wide substitution context: an archive that holds an editing
// context (typed stream or key-value archive) is read into this one, which
// the application already has, instead of into a new context.
#include <atomic>

#include "ovcontrol/OVEditingContext.h"

namespace {

std::atomic<OVEditingContext*> substitution{nullptr};

void setSubstitutionEditingContext(Class, SEL, OVEditingContext* context) {
  KSRetain(context);
  KSAutorelease(substitution.exchange(context));
}

OVEditingContext* substitutionEditingContext(Class, SEL) { return substitution.load(); }

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, OVRendezvous, {},
                     {
                         ks::method<setSubstitutionEditingContext>("setSubstitutionEditingContext:"),
                         ks::method<substitutionEditingContext>("substitutionEditingContext"),
                     });
