// Renders a token list as SQL text and keeps, for every token written, where
// it came from, so that an offset SQLite reports in the written text can be
// answered as an offset in the caller's text. Inside an original token the
// offset moves with it; anywhere in a synthetic token it is the offset of
// the original token that token stands for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/SqlToken.h"

namespace sqlstandin {

class OffsetMap {
 public:
  struct Piece {
    uint32_t written;   // where the token starts in the written text
    uint32_t original;  // where it starts (or what it stands for) in the original
    uint32_t length;    // its length in the original; 0 when synthetic
  };

  // The offset in the original text for an offset in the written one; an
  // offset past every token (input ended too early) is the original's end.
  uint32_t original(uint32_t written) const;

  std::vector<Piece> pieces;
  uint32_t writtenLength = 0;
  uint32_t originalLength = 0;
};

struct RenderedSql {
  std::string text;
  OffsetMap map;
};

// Writes the tokens separated by the white space of the original where two
// original neighbours meet, else by one blank.
RenderedSql render(const std::vector<Token>& tokens, std::string_view original);

}  // namespace sqlstandin
