// The life of an ODBCChannel: init, dealloc, opening and closing its
// statement handle, and the accessors. _statement is null exactly while the
// channel is closed; the context counts the channel as open exactly while
// it holds a statement handle.
#include "adaptors/odbc/ODBCChannel.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"

namespace {

using ks::sel;

void* odbcStatement(ODBCChannel* self, SEL) { return self->_statement; }
BOOL isOpen(ODBCChannel* self, SEL) { return self->_statement != nullptr; }

}  // namespace

KS_CLASS_DEFINITION(ODBCChannel, OVAdaptorChannel);
KS_REGISTER_CLASS(ODBCChannel,
                  {
                      ks::method<odbcStatement>("odbcStatement"),
                      ks::method<isOpen>("isOpen"),
                  },
                  {},
                  {
                      ks::ivar<&ODBCChannel::_statement>("_statement"),
                      ks::ivar<&ODBCChannel::_attributes>("_attributes"),
                      ks::ivar<&ODBCChannel::_selectedColumns>("_selectedColumns"),
                      ks::ivar<&ODBCChannel::_rowsProcessedCount>("_rowsProcessedCount"),
                      ks::ivar<&ODBCChannel::_storedProcedureBindings>("_storedProcedureBindings"),
                  });
