/*
 * Finds the user behind an accepted connection by looking for the peer's own socket, which exists
 * on the same machine with the two addresses swapped. The lookup object asks the kernel over one
 * netlink socket that it keeps open, numbering its questions. When that fails for whatever reason,
 * it searches the text of /proc/net/tcp for the same address pair. Only if both ways fail does the
 * caller get an error, which then tells of both.
 */
#include "server/peer_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/file_io.h"

namespace tavlen {

namespace {

constexpr uint64_t kMaxTableBytes = uint64_t{64} << 20;
constexpr timeval kNetlinkWait = {1, 0};  // the kernel answers at once; this only bounds a fault

int openSockDiag() {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kNetlinkWait, sizeof kNetlinkWait);
  return fd;
}

// Netlink carries these addresses and ports in network byte order, as sockaddr_in does, so they
// compare without conversion; an IPv4 address fills only the first address word.
bool sameEnd(const __be32* addr, __be16 port, const sockaddr_in& end) {
  return addr[0] == end.sin_addr.s_addr && port == end.sin_port;
}

}  // namespace

result<uid_t> socketOwnerBySockDiag(int netlinkFd, unsigned seq, const sockaddr_in& local,
                                    const sockaddr_in& remote) {
  struct {
    nlmsghdr head;
    inet_diag_req_v2 req;
  } ask{};
  ask.head.nlmsg_len = sizeof ask;
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST;  // one socket by its exact address pair, no dump
  ask.head.nlmsg_seq = seq;
  ask.req.sdiag_family = AF_INET;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  // With all state bits set and no cookie given below, the address pair alone selects the socket.
  ask.req.idiag_states = ~0u;
  ask.req.id.idiag_src[0] = local.sin_addr.s_addr;
  ask.req.id.idiag_sport = local.sin_port;
  ask.req.id.idiag_dst[0] = remote.sin_addr.s_addr;
  ask.req.id.idiag_dport = remote.sin_port;
  ask.req.id.idiag_cookie[0] = ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(netlinkFd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return status::fromErrno("sock_diag send", errno);
  // Reads on until an answer to this `seq` turns up, since a datagram may hold only late ones. If
  // the kernel stays silent, the receive timeout set by openSockDiag makes recv fail and ends the
  // loop.
  for (;;) {
    alignas(nlmsghdr) char buf[8192];
    ssize_t n = ::recv(netlinkFd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return status::fromErrno("sock_diag receive", errno);
    }
    int left = static_cast<int>(n);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    // NLMSG_OK compares the header's unsigned length with the int it is given; the int stays,
    // so that a length running short ends the walk.
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
#pragma GCC diagnostic pop
      if (h->nlmsg_seq != seq) continue;  // a late answer to an earlier question
      if (h->nlmsg_type == NLMSG_ERROR) {
        const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
        // The kernel sends the error number negated, for example -2 for ENOENT.
        return status::fromErrno("sock_diag", -e->error);
      }
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        continue;
      const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // A listener, or a socket with another address pair, may belong to a different user, so its
      // uid must not be returned. Failing here lets ownerOf turn to the table.
      if (d->idiag_state == TCP_LISTEN || !sameEnd(d->id.idiag_src, d->id.idiag_sport, local) ||
          !sameEnd(d->id.idiag_dst, d->id.idiag_dport, remote))
        return status::failure(errorCode::io, "sock_diag: another socket answered");
      return static_cast<uid_t>(d->idiag_uid);
    }
  }
}

result<uid_t> socketOwnerInTable(std::string_view table, const sockaddr_in& local,
                                 const sockaddr_in& remote) {
  // Lines as "  0: 0100007F:1F90 0100007F:D431 01 ... uid ...": addresses are the raw 32-bit
  // values in hexadecimal, ports in host order; the first line is a title.
  const unsigned wantLocalPort = ntohs(local.sin_port);
  const unsigned wantRemotePort = ntohs(remote.sin_port);
  size_t pos = table.find('\n');
  while (pos != std::string_view::npos && pos + 1 < table.size()) {
    const size_t next = table.find('\n', pos + 1);
    // Copied because sscanf needs a terminated string, which a view into the table is not.
    const std::string line(table.substr(
        pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
    pos = next;
    unsigned localAddr = 0, localPort = 0, remoteAddr = 0, remotePort = 0, state = 0, uid = 0;
    // All six conversions must succeed, or the line is passed over. The starred fields are the
    // line's number and the three columns between state and uid. In the sample above, 1F90 is port
    // 8080 and D431 is 54321.
    if (std::sscanf(line.c_str(), " %*s %8X:%4X %8X:%4X %2X %*s %*s %*s %u", &localAddr, &localPort,
                    &remoteAddr, &remotePort, &state, &uid) != 6)
      continue;
    if (localAddr == local.sin_addr.s_addr && localPort == wantLocalPort &&
        remoteAddr == remote.sin_addr.s_addr && remotePort == wantRemotePort && state != TCP_LISTEN)
      return static_cast<uid_t>(uid);
  }
  return status::failure(errorCode::notFound, "no such socket in the table");
}

// A failed open leaves -1 and is not reported here; ownerOf tries again.
peerOwnerLookup::peerOwnerLookup() : netlink_(openSockDiag()) {}

peerOwnerLookup::~peerOwnerLookup() {
  if (netlink_ >= 0) ::close(netlink_);
}

result<uid_t> peerOwnerLookup::ownerOf(int fd) {
  sockaddr_in ours{}, theirs{};
  socklen_t len = sizeof ours;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &len) != 0)
    return status::fromErrno("getsockname", errno);
  len = sizeof theirs;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &len) != 0)
    return status::fromErrno("getpeername", errno);
  if (ours.sin_family != AF_INET || theirs.sin_family != AF_INET)
    return status::failure(errorCode::refused, "not an IPv4 connection");
  // The connecting socket is bound to their end and connected to ours.
  if (netlink_ < 0) netlink_ = openSockDiag();  // it could not be had at the start
  // Takes errno from the socket call that just failed, so nothing that may change it can come
  // between.
  status viaDiag = netlink_ >= 0 ? status::success() : status::fromErrno("sock_diag socket", errno);
  if (netlink_ >= 0) {
    // The ends are swapped: the peer's address is the local end of the socket being sought. The
    // number grows with each question, so that a late answer to an earlier one can be told apart.
    auto owner = socketOwnerBySockDiag(netlink_, ++seq_, theirs, ours);
    if (owner.ok()) return owner;
    viaDiag = owner.error();
  }
  // If this second way fails too, the error carries its code and the messages of both attempts.
  auto table = readWholeFile("/proc/net/tcp", {.limit = kMaxTableBytes});
  if (!table.ok()) return status::failure(table.code(), viaDiag.message() + "; " + table.message());
  auto owner = socketOwnerInTable(table.value(), theirs, ours);
  if (!owner.ok())
    return status::failure(owner.code(), viaDiag.message() + "; /proc/net/tcp: " + owner.message());
  return owner;
}

}  // namespace tavlen
