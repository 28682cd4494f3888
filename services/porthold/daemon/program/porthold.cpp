// The port service's program.
#include "services/porthold/daemon/service_control.h"

int main(int argc, char** argv) { return porthold_main(argc, argv); }
