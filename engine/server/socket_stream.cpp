/*
 * Each transfer is first tried without blocking; only when the socket has no data or no room does
 * the code wait in `await` for the shared deadline and try again. Bytes that are already there are
 * therefore still received after the deadline has passed.
 */
#include "server/socket_stream.h"

#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <cerrno>

namespace tavlen {

namespace {

boost::system::error_code systemError(int e) { return {e, boost::system::system_category()}; }

}  // namespace

bool socketStream::await(short events, boost::system::error_code& ec) {
  for (;;) {
    const auto left = deadline_ - clock::now();
    if (left <= clock::duration::zero()) {
      ec = boost::beast::error::timeout;
      return false;
    }
    // Rounded up, so that the wait never ends before the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd p{fd_, events, 0};
    // The wait is capped at 1000 seconds because poll takes an int and the default deadline lies
    // far beyond its range; when the cap runs out, the loop measures the time left again.
    const int r = ::poll(&p, 1, ms > 1000000 ? 1000000 : static_cast<int>(ms));
    // Also reached on a hang-up or socket error, which the caller's next transfer then reports.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) {
      ec = systemError(errno);
      return false;
    }
  }
}

bool socketStream::awaitReadable(boost::system::error_code& ec) {
  ec = {};
  return await(POLLIN, ec);
}

size_t socketStream::receive(iovec* v, int n, boost::system::error_code& ec, bool wait) {
  ec = {};
  // Without this, a read into no buffers could return 0 from recvmsg and pass for the end of the
  // stream.
  if (n == 0) return 0;
  for (;;) {
    msghdr m{};
    m.msg_iov = v;
    m.msg_iovlen = static_cast<size_t>(n);
    const ssize_t got = ::recvmsg(fd_, &m, MSG_DONTWAIT);
    if (got > 0) return static_cast<size_t>(got);
    if (got == 0) {
      ec = boost::asio::error::eof;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ec = systemError(errno);
      return 0;
    }
    if (!wait || !await(POLLIN, ec)) return 0;
  }
}

template <class Write>
size_t socketStream::whenWritable(Write write, boost::system::error_code& ec) {
  ec = {};
  for (;;) {
    const ssize_t sent = write();
    // Zero counts as success, since sendfile answers it at the end of the file.
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ec = systemError(errno);
      return 0;
    }
    if (!await(POLLOUT, ec)) return 0;
  }
}

size_t socketStream::transmit(const iovec* v, int n, boost::system::error_code& ec) {
  ec = {};
  if (n == 0) return 0;
  msghdr m{};
  m.msg_iov = const_cast<iovec*>(v);
  m.msg_iovlen = static_cast<size_t>(n);
  // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE instead of raising SIGPIPE.
  const int flags = MSG_DONTWAIT | MSG_NOSIGNAL | (more_ ? MSG_MORE : 0);
  return whenWritable([&] { return ::sendmsg(fd_, &m, flags); }, ec);
}

size_t socketStream::sendFile(int fileFd, off_t& offset, size_t count,
                              boost::system::error_code& ec) {
  ec = {};
  if (count == 0) return 0;
  return whenWritable([&] { return ::sendfile(fd_, fileFd, &offset, count); }, ec);
}

void socketStream::shutdownSend() { ::shutdown(fd_, SHUT_WR); }

}  // namespace tavlen
