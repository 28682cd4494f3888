// The frames of the stream transport, as a reader meets them in pieces:
// the 32-bit tag, the 32-bit length (both little-endian) and that many
// bytes. A frame with another tag is skipped whole, so the stream stays
// in step; a length above the packet maximum cannot be skipped safely and
// ends the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fastipc {

class FrameReader {
 public:
  enum class Event { None, Packet, WrongTag, TooLarge };

  // Consumes bytes up to the end of the current frame and answers how many
  // it took; event tells whether a frame ended with them. After TooLarge
  // the reader takes nothing more.
  size_t feed(const uint8_t* data, size_t size, Event* event);
  // The packet of the last Packet event.
  std::vector<uint8_t> take() { return std::move(packet_); }

 private:
  uint8_t header_[8];
  size_t headerBytes_ = 0;
  uint32_t tag_ = 0;
  uint32_t length_ = 0;
  uint32_t bodyBytes_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> body_;
  std::vector<uint8_t> packet_;
};

// The 8-byte header of a frame of count bytes.
void frameHeader(uint32_t count, uint8_t header[8]);

}  // namespace fastipc
