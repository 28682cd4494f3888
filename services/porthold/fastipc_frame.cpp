// Frames are read into a body that grows with the bytes that arrived, not
// with the length the peer announced, so a peer that announces much and
// sends little costs the reader only what it sent.
#include "services/porthold/fastipc_frame.h"

#include <algorithm>
#include <cstring>

#include "services/porthold/fastipc.h"

namespace fastipc {

namespace {

uint32_t little32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void putLittle32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void frameHeader(uint32_t count, uint8_t header[8]) {
  putLittle32(header, FASTIPC_FRAME_TAG);
  putLittle32(header + 4, count);
}

size_t FrameReader::feed(const uint8_t* data, size_t size, Event* event) {
  *event = Event::None;
  if (failed_) return 0;
  size_t used = 0;
  if (headerBytes_ < sizeof header_) {
    size_t take = std::min(size, sizeof header_ - headerBytes_);
    memcpy(header_ + headerBytes_, data, take);
    headerBytes_ += take;
    used = take;
    if (headerBytes_ < sizeof header_) return used;
    tag_ = little32(header_);
    length_ = little32(header_ + 4);
    bodyBytes_ = 0;
    if (length_ > FASTIPC_PACKET_MAX) {
      failed_ = true;
      *event = Event::TooLarge;
      return used;
    }
  }
  size_t take = std::min(size - used, static_cast<size_t>(length_ - bodyBytes_));
  // Another tag's bytes are counted, never kept.
  if (tag_ == FASTIPC_FRAME_TAG) body_.insert(body_.end(), data + used, data + used + take);
  bodyBytes_ += static_cast<uint32_t>(take);
  used += take;
  if (bodyBytes_ == length_) {
    headerBytes_ = 0;
    if (tag_ == FASTIPC_FRAME_TAG) {
      packet_.swap(body_);
      body_.clear();
      *event = Event::Packet;
    } else {
      *event = Event::WrongTag;
    }
  }
  return used;
}

}  // namespace fastipc
