// Fuzz target for the bytes a peer writes into a stream endpoint, read as
// frames. The first byte picks how the rest is cut into the pieces that
// reads would hand over; beyond memory safety, the frames found must not
// depend on the cut, and none may exceed the packet maximum.
#include <cstdint>
#include <vector>

#include "fuzz/fuzzing.h"
#include "services/porthold/fastipc.h"
#include "services/porthold/fastipc_frame.h"

namespace {

using fastipc::FrameReader;

struct Found {
  FrameReader::Event event;
  std::vector<uint8_t> packet;
  bool operator==(const Found&) const = default;
};

// Feeds data in pieces of at most piece bytes (0: all at once).
std::vector<Found> frames(const uint8_t* data, size_t size, size_t piece) {
  FrameReader reader;
  std::vector<Found> found;
  size_t offset = 0;
  while (offset < size) {
    size_t end = piece && size - offset > piece ? offset + piece : size;
    while (offset < end) {
      FrameReader::Event event;
      size_t used = reader.feed(data + offset, end - offset, &event);
      if (event != FrameReader::Event::None) {
        found.push_back({event, event == FrameReader::Event::Packet ? reader.take() : std::vector<uint8_t>()});
      }
      if (used == 0) {
        // Only a stream that announced too much is read no further.
        fuzzing::check(!found.empty() && found.back().event == FrameReader::Event::TooLarge);
        return found;
      }
      offset += used;
    }
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 17 + 1;
  std::vector<Found> whole = frames(data + 1, size - 1, 0);
  std::vector<Found> cut = frames(data + 1, size - 1, piece);
  fuzzing::check(whole == cut);
  size_t total = 0;
  for (const Found& f : whole) {
    fuzzing::check(f.packet.size() <= FASTIPC_PACKET_MAX);
    total += f.packet.size() + 8;  // every frame had its header
  }
  fuzzing::check(total <= size - 1);
  return 0;
}
