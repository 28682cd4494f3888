// Where the test build puts the Java binding's shared library, for the tests
// that load it or read its symbol table.
#pragma once

#include <string>

namespace ovcontroljavatest {

inline std::string libraryPath() { return std::string(TARVO_TEST_BUILD_DIR) + "/Executables/libOVControlJava.so"; }

}  // namespace ovcontroljavatest
