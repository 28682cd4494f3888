// The test program's copy of the test class mapper.
#include "ovjavaclient/tests/value_class_mapper_definitions.h"
