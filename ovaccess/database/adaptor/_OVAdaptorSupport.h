// What the files of OVAdaptor share: the class-wide name cache and
// expression-class registry (made by +initialize, never freed) and the
// failure raise whose text begins with the adaptor interface's
// "%@ -- %@ 0x%x: " prefix. Both tables change only under the adaptor lock.
#pragma once

#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"

namespace ov::adaptor {

// Name (or framework name, or adaptor class name) to its cache entry.
KSMutableDictionary* nameCache();
// Adaptor class name to expression class name.
KSMutableDictionary* expressionClassRegistry();
// The adaptor lock as it stands now (nil while single-threaded).
id lock();

// Raises name with a format whose first three arguments are the selector's
// name, the receiver's class name and its address.
template <class... A>
[[noreturn]] void fail(KSString* name, id self, SEL cmd, const char* format, A... more) {
  ks::raise(name, format, KSStringFromSelector(cmd), KSStringFromClass(self->isa), static_cast<const void*>(self),
            more...);
}

// For concrete contexts: YES unless the delegate implements question (the
// kDelegate bit) and answers NO; news goes to a delegate that implements it.
inline BOOL delegateAllows(OVAdaptorContext* context, uint32_t bit, SEL question) {
  return !(context->_delegateRespondsTo & bit) || ks::send<BOOL>(context->_delegate, question, context);
}
inline void tellDelegate(OVAdaptorContext* context, uint32_t bit, SEL news) {
  if (context->_delegateRespondsTo & bit) ks::send<void>(context->_delegate, news, context);
}
// A context used out of order (a commit without a transaction, ...).
[[noreturn]] inline void misuse(OVAdaptorContext* context, SEL cmd, const char* format) {
  fail(KSInternalInconsistencyException, ks::toId(context), cmd, format);
}
// Refuses ending (verb "commit" or "rollback") a transaction that was
// never begun, or while a channel of the context is fetching, before the
// server hears of it.
template <class Context>
void refuseEndingOutOfOrder(Context* context, SEL cmd, const char* verb) {
  if (context->_transactionNestingLevel == 0)
    fail(KSInternalInconsistencyException, ks::toId(context), cmd,
         "%@ -- %@ 0x%x: attempted to %s a transaction without beginning one", verb);
  if (context->_fetchesInProgress != 0)
    fail(KSInternalInconsistencyException, ks::toId(context), cmd,
         "%@ -- %@ 0x%x: attempted to %s a transaction while a fetch was in progress", verb);
}

// The start of a concrete channel's fetchRowWithZone:: false when no fetch
// is in progress (there is no row), a raise when no attributes to fetch
// were set, otherwise the delegate hears adaptorChannelWillFetchRow:.
template <class Channel>
bool beginFetchingRow(Channel* channel, SEL cmd) {
  if (!channel->_fetchInProgress) return false;
  if (!channel->_selectedAttributes)
    fail(KSInternalInconsistencyException, ks::toId(channel), cmd,
         "%@ -- %@ 0x%x: Illegal attempt to fetchRowWithZone without setting attributesToFetch");
  if (channel->_delegateRespondsTo & OVAdaptorChannel::kDelegateWillFetchRow)
    ks::send<void>(channel->_delegate, ks::sel<"adaptorChannelWillFetchRow:">(), channel);
  return true;
}

}  // namespace ov::adaptor
