// The registration class of the VLExtensions library: a program that names it
// has the library loaded and set up before its main runs.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSFramework_VLExtensions : KSObject {
  KS_CLASS_FACE(KSFramework_VLExtensions)
};
