// Blocking loopback peers for the benchmarks that play the teacher's server or a hostile host
// against the client from threads or processes of their own: a connection from any 127.0.0.x
// address, the server's side of a file transfer, a listening socket, and the bytes of files.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

using BenchClock = std::chrono::steady_clock;

double MsSince(BenchClock::time_point start);

// Bytes of a file: every value, no two 1 KiB blocks alike.
std::string FileOf(std::size_t size, unsigned seed);

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);

// A reply that has not come by then never comes: the receiver dropped the transfer.
constexpr int ReplyWaitMs = 5000;

// The blocks a file travels in, as the server sends them.
constexpr std::size_t TransferBlockBytes = 1024;

// One blocking TCP connection.
class TPeer {
public:
    // From the loopback address to 127.0.0.1:port; Connected() tells whether it came up.
    TPeer(const std::string& from, int port);
    explicit TPeer(int acceptedFd);
    ~TPeer();
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    bool Connected() const { return FConnected; }
    // Until every byte is taken by the system; false when the connection broke first.
    bool Send(const std::string& bytes);
    // count bytes, or what came before the connection closed or the wait ran out.
    std::string Take(std::size_t count, int waitMs = ReplyWaitMs);
    // What one read brings, as the client's side reads a message; "" when nothing came within
    // the wait or the connection closed (Closed() tells which).
    std::string TakeMessage(int waitMs);
    // Waits, dropping whatever arrives meanwhile; true once the other side has closed.
    bool ClosedWithin(int waitMs);
    bool Closed() const { return FClosed; }

private:
    int FFd;
    bool FConnected = false;
    bool FClosed = false;
};

// The server's steps of a transfer; each is false once the reply is not the one expected.
class TPusher {
public:
    TPusher(TPeer& peer, std::size_t identityLength, int waitMs = ReplyWaitMs)
        : FPeer(peer), FIdLength(identityLength), FWaitMs(waitMs) {}
    bool Step(const std::string& message, const std::string& reply);
    bool Offer(const std::string& name, std::size_t size, std::size_t blocks);
    // Blocks of the bytes, the last one completing the file when complete is set.
    bool Blocks(const std::string& bytes, bool complete);
    bool Push(const std::string& name, const std::string& bytes);

private:
    TPeer& FPeer;
    std::size_t FIdLength;
    int FWaitMs;
};

// A listening socket on 127.0.0.1 at a port the system picks.
class TListener {
public:
    TListener();
    ~TListener();
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    int Port() const { return FPort; }
    // The next connection's descriptor; -1 when none came within the wait (-1: no limit).
    int Accept(int waitMs = -1);

private:
    int FListen;
    int FPort = 0;
};
