// Passwords of a server's users are kept only as crypt(3) hashes of the
// "$6$" kind, with a fresh random salt each; a logon hashes the given
// password with the stored salt and compares.
#pragma once

#include <string>
#include <string_view>

namespace sqlstandin {

// Answers the hash, or an empty text when the system could not make one.
std::string hashPassword(std::string_view password);

bool passwordMatches(std::string_view password, const std::string& hash);

}  // namespace sqlstandin
