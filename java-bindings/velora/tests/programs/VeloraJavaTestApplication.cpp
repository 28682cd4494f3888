// The web application the web binding's HTTP tests start: a program whose
// main calls VLApplicationMain as a real program's does, linking the
// bridge beside the framework so that the application finds
// KSJavaVirtualMachine by name. The tests place a copy of it in a copy of
// the wrapper VeloraJavaTest.vla, its main bundle, whose information file
// says KSJavaNeeded: the application then starts the machine (class path
// from the user default KSJavaClassPath), and its pages Main and Second,
// and the dynamic element Shouter, are Java classes found by their names.
#include "trestle/KSJavaVirtualMachine.h"
#include "velora/server/VLApplication.h"

int main(int argc, char** argv) {
  // A use of the bridge, so that the linker keeps it whatever its flags.
  if (!KSJavaVirtualMachine::class_()) return 1;
  return VLApplicationMain("VLApplication", argc, argv);
}
