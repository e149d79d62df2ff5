// The client's end of a loopback connection, read through the client's own
// descriptor (the client runs in the host's process): what the client has
// handed to its socket, what of it has not gone out, and whether the socket
// takes more. The host sees only its own end; this is how it tells a client
// blocked sending from one that is only slow. Any thread.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace hostsim {

// Thrown where this system does not show what the host needs to tell a
// client blocked sending; its text names what is missing.
struct EUnobservable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TPeerSocket {
    bool found = false;       // the client's socket is there
    bool established = false; // and neither end has closed it
    bool full = false;        // a poll for room in it sleeps, however little it holds
    // Bytes wait in it that the host takes none of: nothing goes out until
    // the host reads.
    bool shutOut = false;
    uint64_t written = 0; // bytes the client has handed to its socket in all
    uint32_t unsent = 0;  // of those, not sent to the host yet
    uint64_t inode = 0;   // the socket's, as its descriptors name it
    // Nothing handed to the socket and nothing sent since `before`.
    bool Unchanged(const TPeerSocket& before) const {
        return written == before.written && unsent == before.unsent;
    }
};

// The socket at the other end of `fd`, a TCP connection of 127.0.0.1.
TPeerSocket QueryPeer(int fd);

// Whether a thread of this process sleeps in poll waiting for room to send
// on the peer's socket.
bool SenderWaitsForRoom(const TPeerSocket& peer);

} // namespace hostsim
