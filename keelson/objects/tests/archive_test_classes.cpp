// The archivable test classes and the byte helpers of the archive tests.
#include "archive_test_classes.h"

#include "keelson/objects/KSCoder.h"

namespace {

void leafEncode(Leaf* self, SEL, KSCoder* coder) { coder->encodeValueOfObrtType_at("i", &self->value); }
id leafInit(Leaf* self, SEL, KSCoder* coder) {
  coder->decodeValueOfObrtType_at("i", &self->value);
  return self;
}

void pairEncode(Pair* self, SEL, KSCoder* coder) {
  coder->encodeValueOfObrtType_at("c", &self->firstIsConditional);
  if (self->firstIsConditional)
    coder->encodeConditionalObject(self->first);
  else
    coder->encodeObject(self->first);
  coder->encodeObject(self->second);
}
id pairInit(Pair* self, SEL, KSCoder* coder) {
  coder->decodeValueOfObrtType_at("c", &self->firstIsConditional);
  coder->decodeValueOfObrtType_at("@", &self->first);
  coder->decodeValueOfObrtType_at("@", &self->second);
  return self;
}
void pairDealloc(Pair* self, SEL) {
  KSRelease(self->first);
  KSRelease(self->second);
  ks::sendSuper<void>(&Pair::_obrt_class, self, ks::sel<"dealloc">());
}

void swapperEncode(Swapper* self, SEL, KSCoder* coder) {
  coder->encodeValueOfObrtType_at("i", &self->freesItself);
  coder->encodeObject(self->child);
}
// Decodes its child, lets it go, then stands down for a new leaf.
id swapperInit(Swapper* self, SEL, KSCoder* coder) {
  id child = nil;
  coder->decodeValueOfObrtType_at("i", &self->freesItself);
  coder->decodeValueOfObrtType_at("@", &child);
  KSRelease(child);
  if (self->freesItself)
    self->dealloc();
  else
    self->release();
  return newLeaf(99);
}

}  // namespace

Leaf* newLeaf(int32_t value) {
  Leaf* leaf = Leaf::class_()->alloc()->init();
  leaf->value = value;
  return leaf;
}

Pair* newPair(id first, id second) {
  Pair* pair = Pair::class_()->alloc()->init();
  pair->first = KSRetain(first);
  pair->second = KSRetain(second);
  return pair;
}

Bytes header() { return Bytes{0x04} + counted("streamtyped") + Bytes{0x81, 0xE8, 0x03}; }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The text first, then its count in front: gcc 12 misreads a range insert
// after a vector's one byte as writing out of bounds.
Bytes counted(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.insert(bytes.begin(), static_cast<uint8_t>(text.size()));
  return bytes;
}

KS_CLASS_DEFINITION(Leaf, KSObject);
KS_REGISTER_CLASS(Leaf, {ks::method<leafEncode>("encodeWithCoder:"), ks::method<leafInit>("initWithCoder:")});
KS_CLASS_DEFINITION(Pair, KSObject);
KS_REGISTER_CLASS(Pair, {ks::method<pairEncode>("encodeWithCoder:"), ks::method<pairInit>("initWithCoder:"),
                         ks::method<pairDealloc>("dealloc")});
KS_CLASS_DEFINITION(Swapper, KSObject);
KS_REGISTER_CLASS(Swapper, {ks::method<swapperEncode>("encodeWithCoder:"), ks::method<swapperInit>("initWithCoder:")});
