// Message sends in the Tindle tree: the bracketed form (receiver, selector
// pieces and arguments) and the modern call (receiver, a dot, the function
// name and named arguments in parentheses), whose selector is built once,
// at initialization. Both keep their arguments, each retained, in a C
// array: the node's own room for the one or two of most sends, a block of
// the node's zone for more.
#pragma once

#include <atomic>

#include "lexorin/VLStatement.h"

namespace lx {
// What a send node learnt about sending to its receivers' classes; made by
// evaluation (VLMessageExpression+LXSEval.cpp), freed with the node.
struct SendSite;
void freeSendSites(std::atomic<SendSite*>* sites);
}  // namespace lx

struct VLObrtExpression : VLExpression {
  KS_CLASS_FACE(VLObrtExpression)

  static constexpr uint32_t kRoom = 2;  // arguments held in the node itself

  KSString* selector;
  VLExpression* receiver;
  uint32_t numArgs;
  VLExpression** arguments;          // _room while they fit
  std::atomic<lx::SendSite*> site_;  // the newest of the plans for its receivers' classes
  VLExpression* _room[kRoom];

  VLObrtExpression* initWithReceiver_selectorName_arguments(VLExpression* receiverExpression, KSString* name,
                                                            KSArray* argumentExpressions) {
    return ks::send<VLObrtExpression*>(this, ks::sel<"initWithReceiver:selectorName:arguments:">(),
                                       receiverExpression, name, argumentExpressions);
  }
  // The same with count arguments from a C array.
  VLObrtExpression* initWithReceiver_selectorName_arguments_count(VLExpression* receiverExpression, KSString* name,
                                                                  const id* argumentExpressions, uint32_t count) {
    return ks::send<VLObrtExpression*>(this, ks::sel<"initWithReceiver:selectorName:arguments:count:">(),
                                       receiverExpression, name, argumentExpressions, count);
  }
};

struct VLModernCall : VLExpression {
  KS_CLASS_FACE(VLModernCall)

  static constexpr uint32_t kRoom = 2;  // arguments held in the node itself

  VLExpression* receiver;
  KSString* functionName;  // the selector built from the name and the argument names
  uint32_t numArgs;
  VLExpression** arguments;          // _room while they fit
  std::atomic<lx::SendSite*> site_;  // the newest of the plans for its receivers' classes
  VLExpression* _room[kRoom];

  // namedArguments alternates argument name and argument expression.
  VLModernCall* initWithObject_function_namedArguments(VLExpression* object, KSString* function,
                                                       KSArray* namedArguments) {
    return ks::send<VLModernCall*>(this, ks::sel<"initWithObject:function:namedArguments:">(), object, function,
                                   namedArguments);
  }
  VLModernCall* initWithObject_function_argument(VLExpression* object, KSString* function, VLExpression* argument) {
    return ks::send<VLModernCall*>(this, ks::sel<"initWithObject:function:argument:">(), object, function,
                                   argument);
  }
};
