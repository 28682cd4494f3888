// The single-byte pair of the typed-stream coders: _encodeByte: writes one
// byte as a "c" value and _decodeByte reads one back, so a class may keep
// its flags a byte each (interface files do).
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"

namespace {

void encodeByte(KSArchiver* self, SEL, char byte) { self->encodeValueOfObrtType_at("c", &byte); }

char decodeByte(KSUnarchiver* self, SEL) {
  char byte = 0;
  self->decodeValueOfObrtType_at("c", &byte);
  return byte;
}

}  // namespace

KS_REGISTER_CATEGORY(KSArchiver, KSSingleByte, {ks::method<encodeByte>("_encodeByte:")});
KS_REGISTER_CATEGORY(KSUnarchiver, KSSingleByte, {ks::method<decodeByte>("_decodeByte")});
