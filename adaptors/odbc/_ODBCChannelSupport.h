// What the files of ODBCChannel share: the typed view of the channel's
// context, the misuse raise whose reason begins with the adaptors'
// "%@ -- %@ 0x%x: " prefix, and the delegate test. Nothing here holds state.
#pragma once

#include <string>

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"

namespace odbc::channel {

// A channel of this adaptor is only ever made by an ODBCContext.
inline ODBCContext* contextOf(ODBCChannel* self) { return ks::as<ODBCContext>(self->_context); }

// Raises name with "<selector> -- <class> 0x<address>: " and then rest
// filled with more.
template <class... A>
[[noreturn]] void fail(KSString* name, ODBCChannel* self, SEL cmd, const char* rest, A... more) {
  std::string format = std::string("%@ -- %@ 0x%x: ") + rest;
  ks::raise(name, format.c_str(), KSStringFromSelector(cmd), KSStringFromClass(self->isa),
            static_cast<const void*>(self), more...);
}

// Whether the delegate answered the optional operation of bit when it was set.
inline bool delegateAnswers(ODBCChannel* self, uint32_t bit) { return (self->_delegateRespondsTo & bit) != 0; }

}  // namespace odbc::channel
