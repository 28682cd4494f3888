// Reading the character resources (set bitmaps, case and decomposition
// tables) from the directory "CharacterSets" of the library's resources,
// under TARVO_ROOT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ks::charset {

// The path of the resource, or an empty string when the root is too long.
std::string characterResourcePath(const char* fileName);
// The whole file, or false when it cannot be read.
bool readCharacterResource(const char* fileName, std::vector<uint8_t>& bytes);

}  // namespace ks::charset
