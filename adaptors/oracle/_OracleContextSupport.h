// What the files of OracleContext share: the delegate's questions and news
// and the misuse raise (the access layer's).
#pragma once

#include "adaptors/oracle/OracleContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace oracle::context {

using ov::adaptor::delegateAllows;
using ov::adaptor::misuse;
using ov::adaptor::tellDelegate;

}  // namespace oracle::context
