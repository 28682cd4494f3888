#include "platform/sqlstandin/OffsetMap.h"

#include <algorithm>

namespace sqlstandin {

uint32_t OffsetMap::original(uint32_t written) const {
  if (pieces.empty() || written >= writtenLength) return originalLength;
  auto after = std::upper_bound(pieces.begin(), pieces.end(), written,
                                [](uint32_t at, const Piece& piece) { return at < piece.written; });
  if (after == pieces.begin()) return pieces.front().original;
  const Piece& piece = *(after - 1);
  uint32_t into = written - piece.written;
  // In the gap after a token the offset is the next token's, where SQLite
  // reports what it did not expect.
  if (piece.length == 0) return piece.original;
  if (into < piece.length) return piece.original + into;
  return after == pieces.end() ? originalLength : after->original;
}

RenderedSql render(const std::vector<Token>& tokens, std::string_view original) {
  RenderedSql result;
  const Token* previous = nullptr;
  for (const Token& token : tokens) {
    if (previous) {
      bool neighbours = !token.isSynthetic() && !previous->isSynthetic() && token.sequence == previous->sequence + 1;
      std::string_view gap;
      if (neighbours) gap = original.substr(previous->offset + previous->length, token.offset - previous->offset - previous->length);
      // A gap that held a comment is one blank: comments are not handed on.
      bool blank = gap.find_first_not_of(" \t\r\n") == std::string_view::npos;
      if (neighbours && blank) {
        result.text += gap;
      } else if (!previous->isOperator("(") && !previous->isOperator(".") && !token.isOperator(")") &&
                 !token.isOperator(",") && !token.isOperator(".")) {
        result.text += ' ';
      }
    }
    result.map.pieces.push_back({static_cast<uint32_t>(result.text.size()), token.offset,
                                 token.isSynthetic() ? 0u : token.length});
    result.text += token.text;
    previous = &token;
  }
  result.map.writtenLength = static_cast<uint32_t>(result.text.size());
  result.map.originalLength = static_cast<uint32_t>(original.size());
  return result;
}

}  // namespace sqlstandin
