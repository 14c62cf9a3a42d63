#pragma once

#include <string_view>

namespace norvexa {

// The build-time approved digest (64 lowercase hexadecimal characters). Only the
// program's entry reads it; everything below receives the digest as a value.
extern const std::string_view approved_digest_setting;

}  // namespace norvexa
