#include "fault_test_coder.h"

#include <gtest/gtest.h>

#include "keelson/objects/KSRuntimeGlue.h"

namespace {

void coderEncode(FaultTestCoder*, SEL, const char* type, const void* address) {
  ASSERT_STREQ(type, "@");
  FaultTestCoder::items.push_back(*static_cast<const id*>(address));
}
void coderDecode(FaultTestCoder*, SEL, const char* type, void* address) {
  ASSERT_STREQ(type, "@");
  *static_cast<id*>(address) = KSRetain(FaultTestCoder::items.at(FaultTestCoder::next++));
}

}  // namespace

KS_CLASS_DEFINITION(FaultTestCoder, KSCoder);
KS_REGISTER_CLASS(FaultTestCoder, {ks::method<coderEncode>("encodeValueOfObrtType:at:"),
                                   ks::method<coderDecode>("decodeValueOfObrtType:at:")});
