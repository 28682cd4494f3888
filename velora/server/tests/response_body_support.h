// A response's content as the tests compare it: its bytes as a string.
#pragma once

#include <string>

#include "keelson/collections/KSData.h"
#include "velora/server/VLResponse.h"

namespace vltest {

// The content's bytes, "" when there is no response or no content.
inline std::string body(VLResponse* response) {
  KSData* content = response ? response->content() : nil;
  return content ? std::string(static_cast<const char*>(content->bytes()), content->length()) : "";
}

}  // namespace vltest
