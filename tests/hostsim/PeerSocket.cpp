#include "PeerSocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace hostsim {

namespace {
// TCP_ESTABLISHED of the kernel's socket states.
constexpr uint8_t kEstablished = 1;

[[noreturn]] void Missing(const std::string& what) {
    throw EUnobservable("the host cannot tell a client blocked sending: " + what + ": " +
                        std::strerror(errno));
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) Missing("cannot list " + folder);
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

// A file opened for reading, closed on leaving.
struct TOpenFile {
    explicit TOpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TOpenFile() {
        if (fd >= 0) ::close(fd);
    }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;
    const int fd;
};

// The start of a file of /proc, enough for the lines read here; false
// (errno set) when it cannot be read.
bool ReadText(const std::string& path, std::string& text) {
    const TOpenFile file(path);
    char buffer[1024];
    const ssize_t n = file.fd < 0 ? -1 : ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) return false;
    text.assign(buffer, static_cast<size_t>(n));
    return true;
}

using TNameCall = int (*)(int, sockaddr*, socklen_t*);

bool Address(TNameCall call, int fd, sockaddr_in& address) {
    socklen_t size = sizeof address;
    return call(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && size == sizeof address &&
           address.sin_family == AF_INET;
}

bool SameEnd(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// Reads the client's socket through `fd` when that descriptor is it: its
// address is the host's peer and its peer the host. False for any other.
// The descriptor named one socket from the first look to the last, so every
// answer is that socket's.
bool ReadClient(int fd, const sockaddr_in& host, const sockaddr_in& client, TPeerSocket& peer) {
    struct stat before;
    struct stat after;
    sockaddr_in mine{}, theirs{};
    if (::fstat(fd, &before) != 0 || !S_ISSOCK(before.st_mode) ||
        !Address(::getsockname, fd, mine) || !SameEnd(mine, client) ||
        !Address(::getpeername, fd, theirs) || !SameEnd(theirs, host))
        return false;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
    if (size < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) {
        errno = ENOSYS;
        Missing("this kernel's tcp_info shows no bytes sent or window (Linux 5.4 and later do)");
    }
    // The kernel's own answer to a sender asking for room: it holds the
    // sender while too much waits, whether for lack of memory or because
    // more than tcp_notsent_lowat has not gone out.
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, 0);
    if (ready < 0 || ::fstat(fd, &after) != 0 || after.st_ino != before.st_ino) return false;
    peer.found = true;
    peer.established = info.tcpi_state == kEstablished;
    peer.full = ready == 0;
    peer.unsent = info.tcpi_notsent_bytes;
    // Either everything sent is acknowledged and the host's latest word is
    // a closed window, or what is on the way goes again and again because
    // the host drops it, its memory spent. Neither changes while the host
    // reads nothing. (A window still open, or an acknowledgement still to
    // come, lets bytes go later.)
    peer.shutOut = peer.unsent > 0 && ((info.tcpi_unacked == 0 && info.tcpi_snd_wnd == 0) ||
                                       info.tcpi_retransmits > 0);
    // What went out once, and what was handed over but has not gone out.
    peer.written = info.tcpi_bytes_sent - info.tcpi_bytes_retrans + info.tcpi_notsent_bytes;
    peer.inode = before.st_ino;
    return true;
}
} // namespace

TPeerSocket QueryPeer(int fd) {
    TPeerSocket peer;
    sockaddr_in host{}, client{};
    if (!Address(::getsockname, fd, host) || !Address(::getpeername, fd, client)) return peer;
    for (const auto& name : Entries("/proc/self/fd")) {
        const int candidate = std::atoi(name.c_str());
        if (candidate != fd && ReadClient(candidate, host, client, peer)) break;
    }
    return peer;
}

namespace {
// This process's descriptors of the socket.
std::set<int> DescriptorsOf(uint64_t inode) {
    std::set<int> fds;
    const std::string name = "socket:[" + std::to_string(inode) + "]";
    char target[64];
    for (const auto& fd : Entries("/proc/self/fd")) {
        const std::string link = "/proc/self/fd/" + fd;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == name)
            fds.insert(std::atoi(fd.c_str()));
    }
    return fds;
}

// Whether a thread in the system call `number` waits in poll. arm64 has
// only ppoll.
bool IsPoll(long number) {
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// Whether the thread sleeps in poll for room on one of the descriptors: its
// state, the call it is in and the descriptors it waits on, as the kernel
// shows them. The kernel copies the poll list out of the thread's memory
// (`memory`, this process's /proc/self/mem): no read of this thread's that a
// sanitizer would count, and a list gone meanwhile fails the read, no more.
bool WaitsForRoom(const std::string& task, const std::set<int>& fds, int memory) {
    std::string stat, call;
    if (!ReadText(task + "/stat", stat)) return false;
    const size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S') return false;
    // "number list entries ...", the arguments in hexadecimal; "running" or
    // a number below 0 outside a system call.
    if (!ReadText(task + "/syscall", call)) return false;
    char* end = nullptr;
    const long number = std::strtol(call.c_str(), &end, 10);
    if (end == call.c_str() || !IsPoll(number)) return false;
    const unsigned long long address = std::strtoull(end, &end, 16);
    const unsigned long long entries = std::strtoull(end, &end, 16);
    if (entries == 0 || entries > 16) return false;
    std::vector<pollfd> waits(entries);
    const size_t size = entries * sizeof(pollfd);
    if (::pread(memory, waits.data(), size, static_cast<off_t>(address)) !=
        static_cast<ssize_t>(size))
        return false;
    return std::any_of(waits.begin(), waits.end(), [&](const pollfd& w) {
        return fds.count(w.fd) != 0 && (w.events & POLLOUT) != 0 && (w.events & POLLIN) == 0;
    });
}
} // namespace

bool SenderWaitsForRoom(const TPeerSocket& peer) {
    if (!peer.found) return false;
    // A thread that ended meanwhile takes its files with it; a system that
    // shows no thread its call shows none.
    std::string own;
    if (!ReadText("/proc/thread-self/syscall", own))
        Missing("cannot read the system call a thread is in, /proc/thread-self/syscall");
    const TOpenFile memory("/proc/self/mem");
    if (memory.fd < 0) Missing("cannot read this process's memory, /proc/self/mem");
    const std::set<int> fds = DescriptorsOf(peer.inode);
    if (fds.empty()) return false;
    for (const auto& id : Entries("/proc/self/task"))
        if (WaitsForRoom("/proc/self/task/" + id, fds, memory.fd)) return true;
    return false;
}

} // namespace hostsim
