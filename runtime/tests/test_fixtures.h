// Small classes the runtime tests define: a root class with a counter, a
// subclass that overrides, and a class-side method.
#pragma once

#include "runtime/ks_runtime.h"

struct TestRoot : obrt_object {
  struct Meta : obrt_class {
    TestRoot* make() { return ks::send<TestRoot*>(this, ks::sel<"make">()); }
    int classAnswer() { return ks::send<int>(this, ks::sel<"classAnswer">()); }
  };
  KS_CLASS_FACE(TestRoot)
  int value;
  int answer() { return ks::send<int>(this, ks::sel<"answer">()); }
  double scaled(double f) { return ks::send<double>(this, ks::sel<"scaled:">(), f); }
};

struct TestChild : TestRoot {
  KS_CLASS_FACE(TestChild)
  int extra;
};

// Counts +initialize per class.
extern int testRootInitializeCount;
extern int testChildInitializeCount;
