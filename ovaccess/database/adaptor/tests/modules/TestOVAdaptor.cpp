// The module library of TestOVAdaptor.framework, which the adaptor tests copy
// into a library directory of their own and load by name: one adaptor
// class, known to the program only once the library is loaded.
#include "ovaccess/database/adaptor/OVAdaptor.h"

struct TestOVAdaptor : OVAdaptor {
  KS_CLASS_FACE(TestOVAdaptor)
};

KS_CLASS_DEFINITION(TestOVAdaptor, OVAdaptor);
KS_REGISTER_CLASS(TestOVAdaptor, {});
