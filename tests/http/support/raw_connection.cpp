/*
 * Wraps a loopback TCP socket for sending exact bytes and reading HTTP/1.x replies. fill appends
 * received bytes to pending_, and read_reply consumes one reply from its front, leaving any bytes
 * of a following pipelined reply for the next call; read_to_end and has_input_now look at the same
 * buffer.
 */
#include "http/support/raw_connection.hpp"

#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace norvexa::http_test {
namespace {

constexpr int hang_guard_ms = 120'000;

}  // namespace

RawConnection::RawConnection(unsigned short port) {
  fd_ = test::connect_to_loopback(port);
  if (fd_ < 0) {
    throw std::runtime_error("cannot connect: errno " + std::to_string(errno));
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; partial sends
    // loop until every byte is out.
    const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) throw std::runtime_error("send failed: errno " + std::to_string(errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void RawConnection::shutdown_send() { ::shutdown(fd_, SHUT_WR); }

void RawConnection::abort() {
  // Linger on with a zero time makes close reset the connection and drop unsent data.
  const linger reset{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd_);
  fd_ = -1;
}

bool RawConnection::fill() {
  pollfd entry{fd_, POLLIN, 0};
  if (::poll(&entry, 1, hang_guard_ms) != 1) throw std::runtime_error("no reply within the hang guard");
  char buffer[65536];
  const auto read = ::recv(fd_, buffer, sizeof buffer, 0);
  // Zero from an orderly close and a recv error both count as end of stream.
  if (read <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(read));
  return true;
}

std::optional<HttpReply> RawConnection::read_reply(bool has_body) {
  std::size_t head_length = 0;
  std::optional<HttpReply> reply;
  while (!(reply = parse_reply_head(pending_, head_length))) {
    if (!fill()) return std::nullopt;
  }
  // Without a content-length the body is taken as empty.
  const auto length = has_body ? std::stoul(reply->header("content-length").value_or("0")) : 0;
  while (pending_.size() < head_length + length) {
    if (!fill()) throw std::runtime_error("reply body cut short");
  }
  reply->body = pending_.substr(head_length, length);
  pending_.erase(0, head_length + length);
  return reply;
}

std::string RawConnection::read_to_end() {
  while (fill()) {
  }
  return std::exchange(pending_, {});
}

bool RawConnection::has_input_now() {
  if (!pending_.empty()) return true;
  pollfd entry{fd_, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

}  // namespace norvexa::http_test
