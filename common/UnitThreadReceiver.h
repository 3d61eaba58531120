// The push receiver: listens on a port for the files and text messages the teacher's server
// pushes, keeping one transfer per peer address.
#pragma once

#include "AnsiString.h"
#include "Classes.h"
#include "Sockets.h"
#include "UnitFileReceiving.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPlainTextEdit;
class QTimer;

// Every connection holds a descriptor, and so does its address's file in progress, and the event
// loop needs descriptors of its own out of the process's thousand or so: anyone on the network
// can connect, so no more connections than this are kept.
constexpr int MaxPushConnections = 64;
// One host's share of them: the teacher's server pushes over a connection or two at a time. A
// host's further connection takes the place of that host's longest-idle one.
constexpr int MaxPushConnectionsPerAddress = 8;
// The server answers each of our replies at once, so a connection that has brought nothing we
// know this long carries no transfer; it is closed, which gives its transfer up.
constexpr std::chrono::seconds PushIdleTimeout{60};

// What one push receiver admits; tests give smaller values.
struct TPushReceiverLimits {
    int MaxConnections = MaxPushConnections;
    int MaxConnectionsPerAddress = MaxPushConnectionsPerAddress;
    std::chrono::milliseconds IdleTimeout = PushIdleTimeout;
    TFileBounds FileBounds{};
};

class TSocketFileReceiver {
public:
    static constexpr int MaxPeers = 1000;

    // Listens at once on all local IPv4 addresses; a port that cannot be bound raises the
    // socket error and no receiver exists.
    TSocketFileReceiver(const AnsiString& folder, int port, const TPushReceiverLimits& limits = {});
    ~TSocketFileReceiver();
    TSocketFileReceiver(const TSocketFileReceiver&) = delete;
    TSocketFileReceiver& operator=(const TSocketFileReceiver&) = delete;

    // Position of the first active connection from that address, else -1.
    int FindConnectionIndex(const AnsiString& address);

    // Finds the connection a place (ClaimPlace) and watches it for silence, or closes it.
    void ServerSocketClientConnect(TCustomWinSocket& socket);
    // When an address's last connection closes, its transfer is given up and its record freed:
    // the next connection from there starts afresh, and records never run out for good.
    void ServerSocketClientDisconnect(TCustomWinSocket& socket);
    void ServerSocketClientError(TCustomWinSocket& socket, TErrorEvent event, int& errorCode);
    void ServerSocketClientRead(TCustomWinSocket& socket);

    std::vector<CMM_CLIENTInfo> FClients; // record k belongs to FPeerAddresses[k]
    AnsiString FFolder;
    std::unique_ptr<TServerSocket> FServerSocket;
    std::unique_ptr<TStringList> FPeerAddresses; // in order of first read, while connected
    QPlainTextEdit* FLog = nullptr;              // not owned; set by the owner
    std::unique_ptr<TStringList> FLocalIPs;
    AnsiString FLocalID; // the identity of every reply

private:
    // A connection's idle timer (owned by the connection, which it closes when it runs out) and
    // its last activity, counted in the order of all activity.
    struct TPlace {
        QTimer* IdleTimer;
        std::uint64_t LastActive;
    };

    int ConnectionsFrom(const AnsiString& address) const; // the active ones
    bool ClaimPlace(TCustomWinSocket& newcomer);
    // The connection idle longest of those among, or none.
    TCustomWinSocket* LongestIdle(const std::function<bool(const TCustomWinSocket&)>& among) const;
    TCustomWinSocket* LongestIdleFrom(const AnsiString& address) const;
    TCustomWinSocket* LongestIdleOfTheLargestHolder(int newcomersAddressHolds) const;
    void WatchForSilence(TCustomWinSocket& socket);
    void NoteActivity(TCustomWinSocket& socket);
    TReceiveContext Context(TCustomWinSocket& socket);

    TPushReceiverLimits FLimits;
    std::unordered_map<TCustomWinSocket*, TPlace> FPlaces; // every connection that has a place
    std::uint64_t FActivityCount = 0;
};
