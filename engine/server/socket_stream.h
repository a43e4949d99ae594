// A connected non-blocking socket as a blocking stream for Beast's synchronous HTTP reads and
// writes, and for file bytes sent straight from a descriptor, with one deadline for whatever
// operation runs next. Waiting is poll() on the socket itself, so a connection costs no
// descriptor besides its socket. Used by one connection thread at a time; another thread may
// only shut the socket down (which ends any wait at once).
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cstddef>

namespace tavlen {

class socketStream {
 public:
  using clock = std::chrono::steady_clock;

  explicit socketStream(int fd) : fd_(fd) {}

  int fd() const { return fd_; }
  void expiresAt(clock::time_point t) { deadline_ = t; }
  void expiresAfter(clock::duration d) { deadline_ = clock::now() + d; }

  // Reads what has arrived (at least one byte) into the buffers. Errors: end of stream as
  // boost::asio::error::eof, a passed deadline as boost::beast::error::timeout (the socket
  // stays open, so an answer can still be sent), anything else as the system's error.
  template <class Buffers>
  size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    iovec v[kMaxPieces];
    return receive(v, gather(buffers, v), ec);
  }

  // Reads what has arrived without waiting; 0 without error when nothing has.
  template <class Buffers>
  size_t readReady(const Buffers& buffers, boost::system::error_code& ec) {
    iovec v[kMaxPieces];
    return receive(v, gather(buffers, v), ec, false);
  }

  // Waits until bytes (or the end of the stream) can be read; false with `ec` set when the
  // deadline passed or the wait failed.
  bool awaitReadable(boost::system::error_code& ec);

  // Writes some of the buffers (at least one byte); errors as for `read_some`.
  template <class Buffers>
  size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
    iovec v[kMaxPieces];
    return transmit(v, gather(buffers, v), ec);
  }

  // Sends up to `count` bytes of the file `fileFd` from `offset` (at least one; the file's
  // position is left alone), advancing `offset`. 0 without error when the file ends at
  // `offset`. The system's EINVAL or ENOSYS when the file cannot be sent this way; other errors
  // as for `read_some`.
  size_t sendFile(int fileFd, off_t& offset, size_t count, boost::system::error_code& ec);

  // Whether the next bytes written go out with whatever follows (a file body after its
  // header), instead of in a packet of their own.
  void holdForMore(bool hold) { more_ = hold; }

  // The throwing forms that Beast's stream concepts require besides the ones above.
  template <class Buffers>
  size_t read_some(const Buffers& buffers) {
    return orThrow([&](boost::system::error_code& ec) { return read_some(buffers, ec); });
  }
  template <class Buffers>
  size_t write_some(const Buffers& buffers) {
    return orThrow([&](boost::system::error_code& ec) { return write_some(buffers, ec); });
  }

  // Ends sending (the peer sees the end of the stream) and keeps receiving.
  void shutdownSend();

 private:
  static constexpr int kMaxPieces = 16;

  template <class Op>
  static size_t orThrow(Op op) {
    boost::system::error_code ec;
    const size_t n = op(ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  template <class Buffers>
  static int gather(const Buffers& buffers, iovec* v) {
    int n = 0;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers) && n < kMaxPieces; ++it) {
      boost::asio::const_buffer b(*it);
      if (b.size() == 0) continue;
      v[n].iov_base = const_cast<void*>(b.data());
      v[n].iov_len = b.size();
      ++n;
    }
    return n;
  }

  // Receives into the buffers, waiting for bytes unless `wait` is false.
  size_t receive(iovec* v, int n, boost::system::error_code& ec, bool wait = true);
  size_t transmit(const iovec* v, int n, boost::system::error_code& ec);
  // Repeats a non-blocking write (a call answering bytes sent or -1 with errno) until it sends
  // something or fails, waiting for room until the deadline; 0 with `ec` set on failure.
  template <class Write>
  size_t whenWritable(Write write, boost::system::error_code& ec);
  // Waits for `events` on the socket until the deadline; false with `ec` set when it passed
  // or the wait failed.
  bool await(short events, boost::system::error_code& ec);

  int fd_;
  bool more_ = false;
  clock::time_point deadline_ = clock::time_point::max();
};

}  // namespace tavlen
