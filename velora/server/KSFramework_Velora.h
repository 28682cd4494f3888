// The registration class of the Velora library: a program that names it
// has the library loaded and set up before its main runs.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSFramework_Velora : KSObject {
  KS_CLASS_FACE(KSFramework_Velora)
};
