/*
 * Hashes and verifies passwords through libsodium's crypto_pwhash string functions. Each HashCost
 * level maps to the library's time and memory limits. Init starts the library before every hash
 * call. VerifyNothing keeps one dummy hash per cost, so that a name without a user still costs a
 * verification.
 */
#include "dbsrv/PasswordHash.h"

#include "dbsrv/Errors.h"

#include <sodium.h>
#include <strings.h>

#include <mutex>

namespace vdbsrv {

namespace {

struct CostLimits {
  unsigned long long ops;
  size_t mem;
};

CostLimits LimitsOf(HashCost cost) {
  switch (cost) {
    case hcMin: return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    case hcModerate: return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
    case hcInteractive: break;
  }
  // Any value outside the enum gets the interactive limits.
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

void Init() {
  // The function-local static runs sodium_init once; if it failed, every later call throws again.
  static const int rc = sodium_init();
  if (rc < 0) throw ServerError(errRuntime, "the password hash library cannot start");
}

constexpr const char* kCostNames[] = {"min", "interactive", "moderate"};

}  // namespace

bool ParseHashCost(std::string_view text, HashCost& cost) {
  for (int i = 0; i < 3; ++i) {
    std::string_view name = kCostNames[i];
    if (text.size() == name.size() && strncasecmp(text.data(), name.data(), name.size()) == 0) {
      cost = static_cast<HashCost>(i);
      return true;
    }
  }
  return false;
}

// Names are indexed by the enum's value; an out-of-range cost is named "interactive", as LimitsOf
// treats it.
const char* HashCostName(HashCost cost) { return cost <= hcModerate ? kCostNames[cost] : "interactive"; }

std::string HashPassword(std::string_view password, HashCost cost) {
  Init();
  CostLimits limits = LimitsOf(cost);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), limits.ops, limits.mem) != 0)
    throw ServerError(errNoMemory);
  return out;
}

bool VerifyPassword(std::string_view hash, std::string_view password) {
  Init();
  // The library reads a terminated string of bounded length.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  // The zero-filled buffer leaves a terminating NUL after the copy, since the hash is shorter than
  // the buffer.
  char text[crypto_pwhash_STRBYTES] = {};
  hash.copy(text, hash.size());
  return crypto_pwhash_str_verify(text, password.data(), password.size()) == 0;
}

void VerifyNothing(HashCost cost, std::string_view password) {
  // One hash per cost made once; verifying against it costs what a real one does.
  static std::mutex mu;
  static std::string dummies[3];
  std::string hash;
  {
    std::lock_guard lock(mu);
    std::string& d = dummies[cost <= hcModerate ? cost : hcInteractive];
    // The dummy for each cost is made on first use, under the lock; later calls only copy it.
    if (d.empty()) d = HashPassword("\x01no user\x01", cost);
    hash = d;
  }
  VerifyPassword(hash, password);
}

}  // namespace vdbsrv
