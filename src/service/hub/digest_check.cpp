/*
 * Hashes a file in fixed 4096-byte blocks into lowercase hex text, compares that text with the
 * approved digest, and builds the refusal text; a failure to open or read yields the empty text.
 */
#include "service/hub/digest_check.hpp"

#include <array>
#include <optional>

#include "platform/sha256.hpp"

namespace norvexa::hub {
namespace {

constexpr std::size_t read_buffer_size = 4096;
constexpr std::size_t digest_text_size = 64;

std::string render(const platform::Sha256::Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest_text_size);
  for (const unsigned char byte : digest) {
    // High nibble first: the byte 0xa5 becomes "a5", so 32 bytes give 64 characters.
    text += digits[byte >> 4];
    text += digits[byte & 0x0f];
  }
  return text;
}

}  // namespace

std::string file_digest_text(std::string_view path) {
  std::optional<platform::ReadableFile> file = platform::ReadableFile::open(path);
  if (!file) return {};
  return file_digest_text(*file);
}

std::string file_digest_text(platform::ReadableFile& file) {
  // One buffer for the whole file, each block hashed as soon as it arrives: memory use does
  // not grow with the file.
  std::array<unsigned char, read_buffer_size> buffer;
  platform::Sha256 sha256;
  for (;;) {
    const platform::ReadableFile::ReadResult result = file.read(buffer);
    // A read error discards the partial hash and yields the empty text.
    if (!result.ok) return {};
    if (result.bytes == 0) break;
    sha256.update(std::span<const unsigned char>(buffer.data(), result.bytes));
  }
  return render(sha256.finish());
}

bool is_approved_digest(std::string_view digest_text, std::string_view approved_digest) {
  // The length check means the empty text from a failed open or read never matches; the comparison
  // is case-sensitive, so an approved digest in uppercase never matches.
  return digest_text.size() == digest_text_size && digest_text == approved_digest;
}

std::string digest_mismatch_text(std::string_view digest_text, std::string_view approved_digest) {
  std::string text = "The SHA256 hash of the program requesting execution is: ";
  text += digest_text;
  text += ". The helper program only allows execution of applications with the SHA256 hash: ";
  text += approved_digest;
  text += ".";
  return text;
}

}  // namespace norvexa::hub
