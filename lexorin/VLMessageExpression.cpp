// The methods of the message-send nodes.
#include "lexorin/VLMessageExpression.h"

#include "keelson/collections/KSArray.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"

namespace {

using ks::sel;

// Room for count arguments: the node's own while they fit.
template <class Node>
VLExpression** newArgumentArray(Node* node, uint32_t count) {
  if (count <= Node::kRoom) return node->_room;
  return static_cast<VLExpression**>(KSZoneMalloc(ks::rootFace(node)->zone(), sizeof(id) * size_t(count)));
}

template <class Node>
void releaseArguments(Node* node) {
  for (uint32_t i = 0; i < node->numArgs; i++) KSRelease(node->arguments[i]);
  if (node->arguments != node->_room) KSZoneFree(nullptr, node->arguments);
}

// ---- VLObrtExpression

VLObrtExpression* initObrt(VLObrtExpression* self, SEL, VLExpression* receiver, KSString* name, KSArray* arguments) {
  self = lx::superInit<VLObrtExpression>(self);
  if (!self) return self;
  self->receiver = KSRetain(receiver);
  self->selector = lx::copiedName(name, self);
  self->numArgs = arguments ? arguments->count() : 0;
  self->arguments = newArgumentArray(self, self->numArgs);
  for (uint32_t i = 0; i < self->numArgs; i++)
    self->arguments[i] = KSRetain(ks::as<VLExpression>(arguments->objectAtIndex(i)));
  return self;
}

VLObrtExpression* initObrtCounted(VLObrtExpression* self, SEL, VLExpression* receiver, KSString* name,
                                  const id* arguments, uint32_t count) {
  self = lx::superInit<VLObrtExpression>(self);
  if (!self) return self;
  self->receiver = KSRetain(receiver);
  self->selector = lx::copiedName(name, self);
  self->numArgs = count;
  self->arguments = newArgumentArray(self, count);
  for (uint32_t i = 0; i < count; i++) self->arguments[i] = KSRetain(ks::as<VLExpression>(arguments[i]));
  return self;
}

void obrtDealloc(VLObrtExpression* self, SEL) {
  lx::prefetchChildren(self->receiver, self->selector, self->numArgs ? self->arguments[0] : nullptr);
  KSRelease(self->receiver);
  KSRelease(self->selector);
  releaseArguments(self);
  lx::freeSendSites(&self->site_);
  lx::superDealloc<VLObrtExpression>(self);
}

// Each selector piece takes its argument after a colon; arguments beyond
// the pieces (a variable argument list) follow after commas.
KSString* obrtDescription(VLObrtExpression* self, SEL) {
  KSArray* pieces = self->selector ? self->selector->componentsSeparatedByString(ks::str<":">()) : nullptr;
  uint32_t pieceCount = pieces ? pieces->count() : 0;
  if (pieceCount && ks::as<KSString>(pieces->lastObject())->length() == 0) pieceCount--;
  KSMutableString* text = KSMutableString::class_()->stringWithString(ks::str<"[">());
  text->appendString(ks::rootFace(self->receiver)->description());
  uint32_t n = pieceCount > self->numArgs ? pieceCount : self->numArgs;
  for (uint32_t i = 0; i < n; i++) {
    if (i < pieceCount) text->appendFormat(ks::str<" %@">(), pieces->objectAtIndex(i));
    if (i < self->numArgs) text->appendFormat(i < pieceCount ? ks::str<":%@">() : ks::str<", %@">(), self->arguments[i]);
  }
  text->appendString(ks::str<"]">());
  return text;
}

// ---- VLModernCall

VLModernCall* initModernNamed(VLModernCall* self, SEL, VLExpression* object, KSString* function, KSArray* named) {
  self = lx::superInit<VLModernCall>(self);
  if (!self) return self;
  self->receiver = KSRetain(object);
  self->numArgs = named ? named->count() / 2 : 0;
  self->arguments = newArgumentArray(self, self->numArgs);
  KSMutableString* selector = KSMutableString::class_()->stringWithString(function ? function : ks::str<"">());
  for (uint32_t i = 0; i < self->numArgs; i++) {
    auto* name = ks::as<KSString>(named->objectAtIndex(2 * i));
    if (i == 0 && name->length()) {
      // Only the first letter changes: fooBar:, never foobar:.
      selector->appendString(name->substringToIndex(1)->uppercaseString());
      selector->appendString(name->substringFromIndex(1));
    } else {
      selector->appendString(name);
    }
    selector->appendString(ks::str<":">());
    self->arguments[i] = KSRetain(ks::as<VLExpression>(named->objectAtIndex(2 * i + 1)));
  }
  self->functionName = lx::copiedName(selector, self);
  return self;
}

VLModernCall* initModernSingle(VLModernCall* self, SEL, VLExpression* object, KSString* function,
                               VLExpression* argument) {
  self = lx::superInit<VLModernCall>(self);
  if (!self) return self;
  self->receiver = KSRetain(object);
  self->functionName = lx::copiedName(ks::format("%@:", function), self);
  self->numArgs = 1;
  self->arguments = newArgumentArray(self, 1);
  self->arguments[0] = KSRetain(argument);
  return self;
}

void modernDealloc(VLModernCall* self, SEL) {
  KSRelease(self->receiver);
  KSRelease(self->functionName);
  releaseArguments(self);
  lx::freeSendSites(&self->site_);
  lx::superDealloc<VLModernCall>(self);
}

// With two or more arguments only the first is shown, followed by ", ...".
KSString* modernDescription(VLModernCall* self, SEL) {
  if (self->numArgs == 0) return ks::format("[%@ %@]", self->receiver, self->functionName);
  if (self->numArgs == 1) return ks::format("[%@ %@%@]", self->receiver, self->functionName, self->arguments[0]);
  return ks::format("%@.%@(%@, ...)", self->receiver, self->functionName, self->arguments[0]);
}

}  // namespace

KS_CLASS_DEFINITION(VLObrtExpression, VLExpression);
KS_REGISTER_CLASS(VLObrtExpression,
                  {ks::method<initObrt>("initWithReceiver:selectorName:arguments:"),
                   ks::method<initObrtCounted>("initWithReceiver:selectorName:arguments:count:"),
                   ks::method<obrtDealloc>("dealloc"), ks::method<obrtDescription>("description")},
                  {});

KS_CLASS_DEFINITION(VLModernCall, VLExpression);
KS_REGISTER_CLASS(VLModernCall,
                  {ks::method<initModernNamed>("initWithObject:function:namedArguments:"),
                   ks::method<initModernSingle>("initWithObject:function:argument:"),
                   ks::method<modernDealloc>("dealloc"), ks::method<modernDescription>("description")},
                  {});
