// The category OVKeyValueArchiving of OVNull: the null object is archived
// as a dictionary holding only its class and reads back as the shared one.
#include "ovcontrol/OVNull.h"

namespace {

void encodeNothing(OVNull*, SEL, id) {}
id itself(OVNull* self, SEL, id) { return self; }

}  // namespace

KS_REGISTER_CATEGORY(OVNull, OVKeyValueArchiving,
                     {ks::method<encodeNothing>("encodeWithKeyValueArchiver:"),
                      ks::method<itself>("initWithKeyValueUnarchiver:")});
