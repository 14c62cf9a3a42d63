/*
 * Tests the hub's digest functions. file_digest_text is checked against a one-shot SHA-256 at
 * sizes around 4096 and 8192, both by path and by open file, and must give empty text for anything
 * that is not a regular file. is_approved_digest must compare whole texts exactly, and
 * digest_mismatch_text must produce an exact sentence. Expected digests come from the fixture's
 * sha256_hex, which hashes all the bytes in one call.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <random>

#include "launch/launch_fixture.hpp"
#include "platform/file.hpp"
#include "service/hub/digest_check.hpp"

namespace norvexa::hub {
namespace {

using launch_test::sha256_hex;
using launch_test::TempDir;
using launch_test::write_file;

std::string random_bytes(std::size_t size, unsigned seed) {
  // Seeding per call makes the bytes the same on every run, so a failure can be repeated. Each
  // char takes the low byte of a 32-bit draw.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// Sizes around the read buffer's edges, where a block split or a lost tail would show.
TEST(FileDigestText, MatchesOneShotDigestAtBufferEdges) {
  TempDir dir;
  // 4095, 4096 and 4097 sit one below, on and one above 4096. 1048579 is 3 bytes past 1 MiB,
  // leaving a short tail.
  for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 1048579u}) {
    SCOPED_TRACE(size);
    const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
    const auto path = dir / ("file-" + std::to_string(size));
    write_file(path, bytes);

    const std::string expected = sha256_hex(bytes);
    EXPECT_EQ(file_digest_text(path.string()), expected);
    auto file = platform::ReadableFile::open(path.string());
    ASSERT_TRUE(file);
    // The overload taking an already open file must agree with the one taking a path.
    EXPECT_EQ(file_digest_text(*file), expected);
  }
}

// Everything that is not a regular file, or names nothing, gives the empty text at once:
// a device or a FIFO can never be launched, and reading one could block forever.
TEST(FileDigestText, IsEmptyForAnythingButARegularFile) {
  TempDir dir;
  const auto regular = dir / "regular";
  write_file(regular, "some bytes");
  const auto waiting_fifo = dir / "waiting-fifo";
  // Opening this FIFO for reading would block, because no writer ever comes.
  ASSERT_EQ(::mkfifo(waiting_fifo.c_str(), 0644), 0);

  // A FIFO whose writer wrote and closed: the bytes are there, but it is still no program.
  const auto written_fifo = dir / "written-fifo";
  ASSERT_EQ(::mkfifo(written_fifo.c_str(), 0644), 0);
  // The non-blocking read end opens without a writer. Holding it keeps the FIFO open, so the
  // writer's open does not block and the three bytes stay buffered after the writer closes.
  const int keeper = ::open(written_fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keeper, 0);
  const int writer = ::open(written_fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "abc", 3), 3);
  ::close(writer);

  const auto socket_path = dir / "socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf cuts the path to fit sun_path and always ends it with a NUL.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing path", (dir / "missing").string()},
      {"empty path", ""},
      {"directory", dir.path().string()},
      {"FIFO without writer", waiting_fifo.string()},
      {"FIFO whose writer closed", written_fifo.string()},
      {"endless device", "/dev/zero"},
      {"empty device", "/dev/null"},
      {"socket", socket_path.string()},
      {"NUL after a readable file's path", regular.string() + std::string("\0tail", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case must fail on the embedded NUL, not hash the readable file named by the bytes
    // before it.
    EXPECT_EQ(file_digest_text(c.path), "");
  }
  ::close(listener);
  ::close(keeper);
}

TEST(IsApprovedDigest, ComparesWholeTextExactly) {
  const std::string approved(64, 'a');
  const struct {
    std::string digest;
    bool approved;
  } cases[] = {
      {approved, true},
      {std::string(64, 'A'), false},
      {std::string(63, 'a'), false},
      {approved + "a", false},
      {std::string(63, 'a') + "b", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest);
    // Letter case, a length of 63 or 65, or a changed last character are each enough for refusal.
    EXPECT_EQ(is_approved_digest(c.digest, approved), c.approved);
  }
  // Two equal empty texts are still refused, so an empty digest never approves anything.
  EXPECT_FALSE(is_approved_digest("", ""));
}

TEST(DigestMismatchText, NamesBothDigests) {
  const std::string approved = "7d865e959b2466918c9863afca942d0fb89d7c9ac0c99bafc3749504ded97730";
  const std::string empty_file = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_EQ(digest_mismatch_text(empty_file, approved),
            "The SHA256 hash of the program requesting execution is: "
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855. The helper program only "
            "allows execution of applications with the SHA256 hash: "
            "7d865e959b2466918c9863afca942d0fb89d7c9ac0c99bafc3749504ded97730.");
  // An empty digest still produces the whole sentence, with nothing between "is: " and the period.
  EXPECT_EQ(digest_mismatch_text("", approved),
            "The SHA256 hash of the program requesting execution is: . The helper program only allows "
            "execution of applications with the SHA256 hash: "
            "7d865e959b2466918c9863afca942d0fb89d7c9ac0c99bafc3749504ded97730.");
}

}  // namespace
}  // namespace norvexa::hub
