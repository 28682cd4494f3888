// What the files of InformixContext share: the delegate's questions and
// news and the misuse raise (the access layer's).
#pragma once

#include "adaptors/informix/InformixContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace informix::context {

using ov::adaptor::delegateAllows;
using ov::adaptor::misuse;
using ov::adaptor::tellDelegate;

}  // namespace informix::context
