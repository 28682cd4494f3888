#include "platform/sqlstandin/PasswordHash.h"

#include <crypt.h>

#include <memory>

namespace sqlstandin {

std::string hashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: the library takes them from the system.
  if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt)) return {};
  auto data = std::make_unique<crypt_data>();
  std::string secret(password);
  const char* hash = crypt_r(secret.c_str(), salt, data.get());
  if (!hash || hash[0] == '*') return {};
  return hash;
}

bool passwordMatches(std::string_view password, const std::string& hash) {
  if (hash.empty()) return false;
  auto data = std::make_unique<crypt_data>();
  std::string secret(password);
  const char* computed = crypt_r(secret.c_str(), hash.c_str(), data.get());
  if (!computed) return false;
  std::string_view answer(computed);
  if (answer.size() != hash.size()) return false;
  // Every byte compared, so the time taken tells nothing of where they differ.
  unsigned char difference = 0;
  for (size_t i = 0; i < hash.size(); ++i) difference |= static_cast<unsigned char>(answer[i] ^ hash[i]);
  return difference == 0;
}

}  // namespace sqlstandin
