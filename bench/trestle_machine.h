// The bridge's benchmarks run on the process's Java machine, started
// through KSJavaVirtualMachine as the bridge starts it; a benchmark that
// cannot have one ends the program, since no figure would mean anything.
#pragma once

#include <jni.h>

#include <cstdio>
#include <cstdlib>

#include "platform/javavm/JavaMachine.h"
#include "trestle/KSJavaVirtualMachine.h"

namespace trestlebench {

// The calling thread's environment on the started machine.
inline JNIEnv* startedMachine() {
  if (!KSJavaVirtualMachine::class_()->defaultVirtualMachine()) {
    std::fprintf(stderr, "the Java virtual machine did not start\n");
    std::exit(1);
  }
  return javavm::EE();
}

}  // namespace trestlebench
