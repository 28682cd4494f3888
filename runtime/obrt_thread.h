// The runtime's threads, mutexes and conditions are those of the port
// emulation library, which the runtime links; this header keeps the
// runtime's include path for them. Threads that touch objects are started
// with cthread_fork, whose fork hook tells the runtime the process is
// multithreaded.
#pragma once

#include "services/porthold/cthreads.h"
