// Who is on the other end of a loopback TCP connection: the user owning the connecting
// socket, looked up in the kernel's socket table by the connection's address pair, through
// sock_diag (NETLINK_SOCK_DIAG) and, where that is unavailable, /proc/net/tcp. Used by the
// accept thread, which refuses connections of other users; one thread per lookup object.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <string_view>

#include "base/result.h"

namespace tavlen {

class peerOwnerLookup {
 public:
  // Opens the sock_diag socket at once, so that lookups under descriptor pressure need none.
  peerOwnerLookup();
  ~peerOwnerLookup();
  peerOwnerLookup(const peerOwnerLookup&) = delete;
  peerOwnerLookup& operator=(const peerOwnerLookup&) = delete;

  // The owner of the socket that connected to us as the accepted socket `fd`.
  result<uid_t> ownerOf(int fd);

 private:
  int netlink_ = -1;  // kept open for every lookup
  unsigned seq_ = 0;
};

// The owner of the IPv4 TCP socket bound to `local` and connected to `remote`, from the
// kernel through the sock_diag socket `netlinkFd`.
result<uid_t> socketOwnerBySockDiag(int netlinkFd, unsigned seq, const sockaddr_in& local,
                                    const sockaddr_in& remote);

// The same from the text of /proc/net/tcp.
result<uid_t> socketOwnerInTable(std::string_view table, const sockaddr_in& local,
                                 const sockaddr_in& remote);

}  // namespace tavlen
