#pragma once

#include <array>
#include <memory>
#include <span>

namespace norvexa::platform {

// Incremental SHA-256 on the platform's own crypto library.
class Sha256 {
 public:
  using Digest = std::array<unsigned char, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const unsigned char> bytes) noexcept;
  Digest finish() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace norvexa::platform
