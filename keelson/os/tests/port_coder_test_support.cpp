#include "keelson/os/tests/port_coder_test_support.h"

#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/tests/connection_stand_in.h"

namespace dotest {

KSConcretePortCoder* newEncoder(uint32_t msgid, KSPort* sendPort, KSPort* receivePort) {
  KSConnection* connection = KSConnection::class_()->connectionWithReceivePort_sendPort(
      receivePort ? receivePort : KSPort::class_()->port(), sendPort ? sendPort : KSPort::class_()->port());
  return KSConcretePortCoder::class_()->alloc()->initWithConnection_msgid(connection, msgid);
}

Bytes payload(KSConcretePortCoder* coder) {
  const KSWalkCursor& c = coder->streamData.stream;
  return Bytes(c.start + coder->reservedLength, c.position);
}

KSConcretePortCoder* decoderOver(const Bytes& bytes, std::vector<id> extra) {
  KSMutableArray* components = KSMutableArray::class_()->array();
  components->addObject(KSData::class_()->dataWithBytes_length(bytes.data(), static_cast<uint32_t>(bytes.size())));
  for (id component : extra) components->addObject(component);
  return KSConcretePortCoder::class_()->portCoderWithReceivePort_sendPort_components(
      KSPort::class_()->port(), KSPort::class_()->port(), components);
}

Bytes cstringBytes(const char* text) { return Bytes(text, text + strlen(text) + 1); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace dotest
