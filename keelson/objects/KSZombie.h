// Zombies: with KSZombieEnabled, a freed object keeps its memory and takes
// a class named "KSZombie_" plus its old class's name, made once per class
// by copying the records of _KSZombie. Every message to it logs and raises.
#pragma once

#include "keelson/objects/KSProxy.h"

struct _KSZombie : KSProxy {
  KS_CLASS_FACE(_KSZombie)
};

extern "C" {
// Turns object into a zombie of its class. Answers YES when the memory must
// be kept (KSDeallocateZombies off); NO when the caller frees it as usual.
BOOL _KSMakeZombie(id object);
// The class a zombie class stands for, or nil.
Class _KSClassOfZombieClass(Class zombie);
}
