/*
 * Blocks one thread in a single poll over four sources: an eventfd for wake-ups, a pidfd for the
 * watched process, a netlink socket for the network and a timerfd for the limit. create makes the
 * lasting three and hands them to the watch, which closes them; the pidfd lives for a single wait.
 * A wait first drops old network announcements if it watches the network, then sets the timer,
 * then sleeps until a source that counts fires. Announcements are filtered by link name, so the
 * ignored links do not end a wait.
 */
#include "platform/system_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kivo::platform {

namespace {

// Owns a file descriptor and closes it at the end of its life; copying is deleted because two
// owners would close the same number twice. A -1 means none, and poll skips negative descriptors,
// so a missing source needs no branch of its own.
class _Descriptor {
 public:
  explicit _Descriptor(int fd = -1) : _fd(fd) {}
  _Descriptor(const _Descriptor&) = delete;
  _Descriptor& operator=(const _Descriptor&) = delete;
  ~_Descriptor() {
    if (_fd >= 0) close(_fd);
  }
  int get() const { return _fd; }

 private:
  int _fd;
};

Error _systemError(const char* what) {
  return Error{std::string(what) + ": " + std::strerror(errno)};
}

// The links and addresses of this network namespace, as the kernel announces their changes.
int _networkEvents() {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  // Without the bind no group is joined and nothing would arrive, so a failure gives -1 and the
  // watch runs with no network source.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class _PosixWatch : public SystemWatch {
 public:
  _PosixWatch(int wake, int network, int timer, std::string ignoredLinks)
      : _wake(wake), _network(network), _timer(timer), _ignoredLinks(std::move(ignoredLinks)) {}

  Woke wait(const Wait& what) override {
    // Empties the socket and drops the answer, so that announcements queued since the last wait
    // cannot end this one.
    if (what.network) _countNetworkChanges();
    _Descriptor process(what.processId ? static_cast<int>(syscall(SYS_pidfd_open,
                                                                  what.processId, 0))
                                       : -1);
    // The process was gone before the wait began. After another failure the descriptor stays -1
    // and the other sources decide.
    if (what.processId && process.get() < 0 && errno == ESRCH) return Woke::processEnded;
    itimerspec due{};
    if (what.limit) {
      // An all-zero time would disarm the timer, so a limit of 0 or less becomes 1 ms. A limit of
      // 1500 ms gives 1 s and 500000000 ns.
      const auto count = std::max<int64_t>(what.limit->count(), 1);
      due.it_value = {.tv_sec = count / 1000, .tv_nsec = (count % 1000) * 1000000};
    }
    // Done without a limit too: the zero time then disarms what an earlier wait left running, and
    // setting the timer clears an expiry nobody read.
    timerfd_settime(_timer.get(), 0, &due, nullptr);
    for (;;) {
      pollfd waits[] = {{_wake.get(), POLLIN, 0},
                        {process.get(), POLLIN, 0},
                        {what.network ? _network.get() : -1, POLLIN, 0},
                        {what.limit ? _timer.get() : -1, POLLIN, 0}};
      if (poll(waits, 4, -1) < 0) {
        // The timer is not set again here, so signals do not stretch the limit.
        if (errno == EINTR) continue;
        return Woke::timedOut;
      }
      if (waits[0].revents) {
        // Reading puts the count back to 0, so several wake-ups sent before this point end one
        // wait together.
        uint64_t count = 0;
        (void)!read(_wake.get(), &count, sizeof count);
        return Woke::wokenUp;
      }
      if (waits[1].revents) return Woke::processEnded;
      // When the news was of ignored links alone, the loop polls again with the timer still
      // running from the start.
      if (waits[2].revents && _countNetworkChanges()) return Woke::networkChanged;
      if (waits[3].revents) {
        uint64_t count = 0;
        (void)!read(_timer.get(), &count, sizeof count);
        return Woke::timedOut;
      }
    }
  }

  void wakeUp() override {
    // The count stays in the eventfd until a wait reads it, which is how a wake-up sent between
    // two waits reaches the next one.
    const uint64_t one = 1;
    (void)!write(_wake.get(), &one, sizeof one);
  }

 private:
  // Drains the announcements; whether any of them is of a link that counts.
  bool _countNetworkChanges() {
    alignas(nlmsghdr) char buffer[16384];
    bool counted = false;
    for (;;) {
      const ssize_t length = recv(_network.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (length < 0 && errno == ENOBUFS) {
        counted = true;  // more than the buffer held: something changed
        continue;
      }
      // Ends on an empty queue, and also when there is no socket, since recv then fails. The loop
      // goes on after a hit, because leftovers would end a later poll.
      if (length <= 0) return counted;
      counted = _scan(buffer, static_cast<size_t>(length)) || counted;
    }
  }

  bool _scan(const char* buffer, size_t length) const {
    unsigned remaining = static_cast<unsigned>(length);
    for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
         message = NLMSG_NEXT(message, remaining)) {
      if (message->nlmsg_type == RTM_NEWLINK || message->nlmsg_type == RTM_DELLINK) {
        if (_ignoredLink(message)) continue;
        return true;
      }
      if (message->nlmsg_type == RTM_NEWADDR || message->nlmsg_type == RTM_DELADDR) {
        // The address message gives its link by index, so the name to compare has to be looked up.
        const auto index = static_cast<const ifaddrmsg*>(NLMSG_DATA(message))->ifa_index;
        char name[IF_NAMESIZE] = {};
        // An address of a link that is gone already says nothing of a new network.
        if (!if_indextoname(index, name)) continue;
        if (!_ignoredLinks.empty() && std::string_view(name).starts_with(_ignoredLinks)) continue;
        return true;
      }
    }
    return false;
  }

  bool _ignoredLink(const nlmsghdr* message) const {
    // Every name starts with an empty prefix, so without this test an empty setting would ignore
    // all links.
    if (_ignoredLinks.empty()) return false;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    int remaining = static_cast<int>(IFLA_PAYLOAD(message));
    for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, remaining);
         attribute = RTA_NEXT(attribute, remaining)) {
      if (attribute->rta_type != IFLA_IFNAME) continue;
      // The length is bounded by the attribute's payload, so the read stays inside the message
      // even without a closing NUL.
      const std::string_view name(static_cast<const char*>(RTA_DATA(attribute)),
                                  strnlen(static_cast<const char*>(RTA_DATA(attribute)),
                                          RTA_PAYLOAD(attribute)));
      return name.starts_with(_ignoredLinks);
    }
    // A link message that carries no name counts as a change.
    return false;
  }

  _Descriptor _wake;
  _Descriptor _network;
  _Descriptor _timer;
  std::string _ignoredLinks;
};

}  // namespace

Result<std::unique_ptr<SystemWatch>> SystemWatch::create(std::string ignoredLinks) {
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return _systemError("eventfd");
  // The boot clock goes on while the machine sleeps: a wait due during a suspension ends at
  // the resume.
  const int timer = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer < 0) {
    // No object owns the eventfd yet, so it is closed by hand on this path.
    close(wake);
    return _systemError("timerfd_create");
  }
  // Without the kernel's announcements only the time limits remain.
  return std::unique_ptr<SystemWatch>(
      std::make_unique<_PosixWatch>(wake, _networkEvents(), timer, std::move(ignoredLinks)));
}

}  // namespace kivo::platform
