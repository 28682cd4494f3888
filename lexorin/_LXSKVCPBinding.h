// Key-value bindings of a scripted class's variables: they read and write
// the variable's slot in the instance's scope directly, by its index in
// the key set of the scope's variable table, without a send to the
// generic accessor. An instance whose table has another key set (made
// before the script ran again) is read by the key instead.
#pragma once

#include "ovcontrol/_OVKVCPBinding.h"

struct _OVMKKDInitializer;

struct _LXSKVCPGetBinding : _OVKVCPGetBinding {
  KS_CLASS_FACE(_LXSKVCPGetBinding)

  _OVMKKDInitializer* _dictInitializer;  // retained
  uint32_t _varIndex;

  _LXSKVCPGetBinding* initWithMKKDInitializer_index(_OVMKKDInitializer* keys, uint32_t index) {
    return ks::send<_LXSKVCPGetBinding*>(this, ks::sel<"initWithMKKDInitializer:index:">(), keys, index);
  }
};

struct _LXSKVCPSetBinding : _OVKVCPSetBinding {
  KS_CLASS_FACE(_LXSKVCPSetBinding)

  _OVMKKDInitializer* _dictInitializer;  // retained
  uint32_t _varIndex;

  _LXSKVCPSetBinding* initWithMKKDInitializer_index(_OVMKKDInitializer* keys, uint32_t index) {
    return ks::send<_LXSKVCPSetBinding*>(this, ks::sel<"initWithMKKDInitializer:index:">(), keys, index);
  }
};
