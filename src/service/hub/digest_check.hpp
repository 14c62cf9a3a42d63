#pragma once

#include <string>
#include <string_view>

#include "platform/file.hpp"

namespace norvexa::hub {

// The digest text of the file at `path`: 64 lowercase hexadecimal characters, or the
// empty text when the file cannot be opened (not a regular file included) or read to its end.
std::string file_digest_text(std::string_view path);

// The same over a file that is already open, read from where it stands to its end.
std::string file_digest_text(platform::ReadableFile& file);

// True exactly when `digest_text` is 64 bytes equal to `approved_digest`.
bool is_approved_digest(std::string_view digest_text, std::string_view approved_digest);

// The reply text of a start request refused for its digest.
std::string digest_mismatch_text(std::string_view digest_text, std::string_view approved_digest);

}  // namespace norvexa::hub
