// Blocking loopback peers: plain socket calls, so that they stand apart from the client's own
// event-driven sockets.
#include "LoopbackPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

double MsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// Each byte is bits 16 to 23 of the state after one step, and unsigned arithmetic wraps. The same
// size and seed always give the same bytes, so a received file can be checked against a fresh
// call.
std::string FileOf(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned value = seed * 2654435761u;
    for (char& byte : bytes) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

// A file that cannot be opened leaves the stream failed, so both iterators are already at the end
// and the result is empty.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

namespace {

// The address must already be in network order; only the port is converted here.
sockaddr_in LoopbackAddress(in_addr_t address, int port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<std::uint16_t>(port));
    socketAddress.sin_addr.s_addr = address;
    return socketAddress;
}

// Whether the descriptor has something to read (or has closed) within the wait.
bool Readable(int fd, int waitMs) {
    // A negative wait is clamped to 0, so a deadline already passed polls once without blocking
    // instead of meaning poll's wait forever.
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, std::max(waitMs, 0)) > 0;
}

} // namespace

TPeer::TPeer(const std::string& from, int port) : FFd(::socket(AF_INET, SOCK_STREAM, 0)) {
    // Port 0 lets the system pick the local port. If the text does not parse, inet_pton leaves the
    // address as 0, the any address.
    sockaddr_in local = LoopbackAddress(0, 0);
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    const sockaddr_in remote = LoopbackAddress(htonl(INADDR_LOOPBACK), port);
    // The && skips connect when bind fails, and both must succeed for Connected().
    FConnected = ::bind(FFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(FFd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
}

TPeer::TPeer(int acceptedFd) : FFd(acceptedFd), FConnected(acceptedFd >= 0) {}

TPeer::~TPeer() {
    ::close(FFd);
}

bool TPeer::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = ::send(FFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string TPeer::Take(std::size_t count, int waitMs) {
    std::string taken;
    const BenchClock::time_point start = BenchClock::now();
    while (taken.size() < count) {
        // The wait is one deadline for the whole call, so each poll gets only what is left: with
        // 5000 and 3000 ms gone, it waits 2000.
        if (!Readable(FFd, waitMs - static_cast<int>(MsSince(start))))
            break;
        char buffer[2048];
        // Never reads past count, so the bytes of a following message stay in the socket for the
        // next call.
        const ssize_t n = ::recv(FFd, buffer, std::min(sizeof buffer, count - taken.size()), 0);
        if (n <= 0) {
            FClosed = true;
            break;
        }
        taken.append(buffer, static_cast<std::size_t>(n));
    }
    return taken;
}

std::string TPeer::TakeMessage(int waitMs) {
    if (!Readable(FFd, waitMs))
        return std::string();
    // One recv of up to 64 KiB, so a longer message, or one the system split, comes back in
    // pieces.
    char buffer[64 * 1024];
    const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        FClosed = true;
        return std::string();
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool TPeer::ClosedWithin(int waitMs) {
    const BenchClock::time_point start = BenchClock::now();
    int left = waitMs;
    while (!FClosed && left > 0) {
        if (Readable(FFd, left)) {
            char buffer[2048];
            FClosed = ::recv(FFd, buffer, sizeof buffer, 0) <= 0;
        }
        // Recomputed from the start, so however many reads happen, the total wait stays within
        // waitMs.
        left = waitMs - static_cast<int>(MsSince(start));
    }
    return FClosed;
}

bool TPusher::Step(const std::string& message, const std::string& reply) {
    // The reply is a two-byte code followed by FIdLength bytes, and only the code is compared. A
    // short reply after a timeout yields a shorter string and so fails.
    return FPeer.Send(message) && FPeer.Take(2 + FIdLength, FWaitMs).substr(0, 2) == reply;
}

bool TPusher::Offer(const std::string& name, std::size_t size, std::size_t blocks) {
    return Step("01" + name, "03") &&
           Step("00" + std::to_string(size) + "?" + std::to_string(blocks), "04");
}

bool TPusher::Blocks(const std::string& bytes, bool complete) {
    for (std::size_t at = 0; at < bytes.size(); at += TransferBlockBytes) {
        // For 2500 bytes the blocks start at 0, 1024 and 2048. Only the one at 2048 is last, since
        // 2048 + 1024 ≥ 2500, and it expects "09".
        const bool last = complete && at + TransferBlockBytes >= bytes.size();
        if (!Step("04", "05") || !Step(bytes.substr(at, TransferBlockBytes), last ? "09" : "04"))
            return false;
    }
    return true;
}

bool TPusher::Push(const std::string& name, const std::string& bytes) {
    // Block count is rounded up: 2500 bytes give (2500 + 1023) / 1024 = 3. Empty bytes offer 0
    // blocks and send none.
    return Offer(name, bytes.size(),
                 (bytes.size() + TransferBlockBytes - 1) / TransferBlockBytes) &&
           Blocks(bytes, true);
}

TListener::TListener() : FListen(::socket(AF_INET, SOCK_STREAM, 0)) {
    // Port 0 makes the system pick one, which getsockname then reads back into FPort.
    sockaddr_in address = LoopbackAddress(htonl(INADDR_LOOPBACK), 0);
    ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(FListen, 16);
    socklen_t length = sizeof address;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
}

TListener::~TListener() {
    ::close(FListen);
}

int TListener::Accept(int waitMs) {
    // A negative wait skips the poll, so accept blocks until a connection comes.
    if (waitMs >= 0 && !Readable(FListen, waitMs))
        return -1;
    return ::accept(FListen, nullptr, nullptr);
}
