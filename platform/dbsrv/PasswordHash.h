// Salted password hashes of the server's users (argon2id through libsodium)
// and the cost setting they are made with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdbsrv {

// How much time and memory one hash costs. A database keeps its setting in
// vdbsys_info ("password_hash_cost"); a hash carries the cost it was made
// with, so changing the setting affects only passwords set afterwards.
enum HashCost : uint8_t {
  hcMin,          // the library's minimum: for tests only
  hcInteractive,  // the default: about a tenth of a second on a desktop
  hcModerate,     // several times the default, for servers that log in rarely
};

// "min", "interactive", "moderate"; false for any other text (case ignored).
bool ParseHashCost(std::string_view text, HashCost& cost);
const char* HashCostName(HashCost cost);

// A new salted hash of password in the library's text form. Throws
// ServerError(errNoMemory) when the hash cannot be made.
std::string HashPassword(std::string_view password, HashCost cost);

// True when password matches hash. Takes as long as a match would for a
// hash of the same cost.
bool VerifyPassword(std::string_view hash, std::string_view password);

// Spends the time a failed verification of that cost takes; for names that
// have no user, so that the answer does not tell which part was wrong.
void VerifyNothing(HashCost cost, std::string_view password);

}  // namespace vdbsrv
