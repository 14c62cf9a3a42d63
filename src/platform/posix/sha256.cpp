/*
 * Computes SHA-256 through OpenSSL's EVP interface. The constructor prepares a context with a
 * method fetched once per process, update feeds bytes in order, and finish writes the digest.
 * Every library failure ends the process through fail_fast.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

#include "platform/fail_fast.hpp"

namespace norvexa::platform {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

namespace {

// Fetched once: an implicit fetch on every initialisation costs a provider lookup per check.
const EVP_MD* sha256_method() {
  // A static local, initialised once even with concurrent callers, and never freed.
  static const EVP_MD* const method = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) fail_fast("SHA-256 is not available from the crypto library");
    return fetched;
  }();
  return method;
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, sha256_method(), nullptr) != 1) {
    fail_fast("cannot start a SHA-256 computation");
  }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const unsigned char> bytes) noexcept {
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
    fail_fast("SHA-256 update failed");
  }
}

Sha256::Digest Sha256::finish() noexcept {
  Digest digest{};
  unsigned int length = 0;
  // A length other than the digest's size is treated as failure.
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
    fail_fast("SHA-256 finish failed");
  }
  return digest;
}

}  // namespace norvexa::platform
