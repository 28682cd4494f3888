// Hivebox's application and session classes. They add nothing yet: the
// framework's behaviour, with the settings given on the command line, is
// what the example shows.
#include "examples/hivebox/HiveboxClasses.h"

KS_CLASS_DEFINITION(Application, VLApplication);
KS_REGISTER_CLASS(Application, {}, {}, {});
KS_CLASS_DEFINITION(Session, VLSession);
KS_REGISTER_CLASS(Session, {}, {}, {});
