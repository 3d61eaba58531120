#include "UnitThreadReceiver.h"

#include "UnitCheckText.h"

#include <QTimer>

#include <algorithm>
#include <map>

TSocketFileReceiver::TSocketFileReceiver(const AnsiString& folder, int port,
                                         const TPushReceiverLimits& limits)
    : FFolder(folder), FPeerAddresses(std::make_unique<TStringList>()), FLimits(limits) {
    FServerSocket = std::make_unique<TServerSocket>();
    FServerSocket->SetPort(port);
    FServerSocket->OnClientConnect = [this](TCustomWinSocket& socket) {
        ServerSocketClientConnect(socket);
    };
    FServerSocket->OnClientDisconnect = [this](TCustomWinSocket& socket) {
        ServerSocketClientDisconnect(socket);
    };
    FServerSocket->OnClientError = [this](TCustomWinSocket& socket, TErrorEvent event,
                                          int& errorCode) {
        ServerSocketClientError(socket, event, errorCode);
    };
    FServerSocket->OnClientRead = [this](TCustomWinSocket& socket) {
        ServerSocketClientRead(socket);
    };
    FServerSocket->Open();
    FClients.resize(MaxPeers);
    FLocalIPs = GetLocalIPList();
    if (FLocalIPs->Count() > 0)
        FLocalID = FLocalIPs->Strings(0);
}

TSocketFileReceiver::~TSocketFileReceiver() {
    // Connections go first, so that no event meets a half-destroyed receiver; closing them here
    // abandons nothing that needs a log line.
    FServerSocket->OnClientDisconnect = nullptr;
    FServerSocket->Close();
    FServerSocket.reset();
}

int TSocketFileReceiver::FindConnectionIndex(const AnsiString& address) {
    for (int i = 0; i < FServerSocket->ActiveConnections(); ++i)
        if (FServerSocket->Connections(i).RemoteAddress() == address)
            return i;
    return -1;
}

int TSocketFileReceiver::ConnectionsFrom(const AnsiString& address) const {
    int count = 0;
    for (int i = 0; i < FServerSocket->ActiveConnections(); ++i)
        if (FServerSocket->Connections(i).RemoteAddress() == address)
            ++count;
    return count;
}

// A place goes to whoever needs it: an address past its share gives up its own longest-idle
// connection, and when every place is taken, the address that holds the most gives up its
// longest-idle one, but only while it holds more than the newcomer's address then would. So no
// address is left holding fewer than the one that took its place, and none can take places back
// and forth. False when the newcomer gets none.
bool TSocketFileReceiver::ClaimPlace(TCustomWinSocket& newcomer) {
    const int addressHolds = ConnectionsFrom(newcomer.RemoteAddress()); // the newcomer too
    TCustomWinSocket* givesWay = nullptr;
    if (addressHolds > FLimits.MaxConnectionsPerAddress)
        givesWay = LongestIdleFrom(newcomer.RemoteAddress());
    else if (FServerSocket->ActiveConnections() > FLimits.MaxConnections)
        givesWay = LongestIdleOfTheLargestHolder(addressHolds);
    else
        return true;
    if (!givesWay)
        return false;
    givesWay->Close();
    return true;
}

TCustomWinSocket*
TSocketFileReceiver::LongestIdle(const std::function<bool(const TCustomWinSocket&)>& among) const {
    TCustomWinSocket* longestIdle = nullptr;
    std::uint64_t lastActive = 0;
    for (const auto& [socket, place] : FPlaces) {
        if (among(*socket) && (!longestIdle || place.LastActive < lastActive)) {
            longestIdle = socket;
            lastActive = place.LastActive;
        }
    }
    return longestIdle;
}

TCustomWinSocket* TSocketFileReceiver::LongestIdleFrom(const AnsiString& address) const {
    return LongestIdle(
        [&](const TCustomWinSocket& socket) { return socket.RemoteAddress() == address; });
}

// Among addresses that hold equally many, the one whose connection has been idle longest.
TCustomWinSocket*
TSocketFileReceiver::LongestIdleOfTheLargestHolder(int newcomersAddressHolds) const {
    std::map<AnsiString, int> holds;
    for (const auto& [socket, place] : FPlaces)
        ++holds[socket->RemoteAddress()];
    int most = 0;
    for (const auto& [address, count] : holds)
        most = std::max(most, count);
    if (most <= newcomersAddressHolds)
        return nullptr;
    return LongestIdle(
        [&](const TCustomWinSocket& socket) { return holds[socket.RemoteAddress()] == most; });
}

void TSocketFileReceiver::WatchForSilence(TCustomWinSocket& socket) {
    auto* timer = new QTimer(&socket);
    timer->setSingleShot(true);
    timer->setInterval(FLimits.IdleTimeout);
    QObject::connect(timer, &QTimer::timeout, &socket, [&socket] { socket.Close(); });
    timer->start();
    FPlaces[&socket] = TPlace{timer, ++FActivityCount};
}

void TSocketFileReceiver::NoteActivity(TCustomWinSocket& socket) {
    const auto place = FPlaces.find(&socket);
    if (place == FPlaces.end())
        return;
    place->second.IdleTimer->start();
    place->second.LastActive = ++FActivityCount;
}

// What a read on the socket needs; only what the exchange knows counts for the socket's place.
TReceiveContext TSocketFileReceiver::Context(TCustomWinSocket& socket) {
    TReceiveContext context{FFolder, FLocalID, FLog, nullptr, FLimits.FileBounds};
    context.OnActive = [this, &socket] { NoteActivity(socket); };
    return context;
}

void TSocketFileReceiver::ServerSocketClientConnect(TCustomWinSocket& socket) {
    if (ClaimPlace(socket))
        WatchForSilence(socket);
    else
        socket.Close();
}

void TSocketFileReceiver::ServerSocketClientDisconnect(TCustomWinSocket& socket) {
    if (const auto place = FPlaces.find(&socket); place != FPlaces.end()) {
        place->second.IdleTimer->stop();
        FPlaces.erase(place);
    }
    const AnsiString address = socket.RemoteAddress();
    const int index = FPeerAddresses->IndexOf(address);
    // The closing connection is still among the active ones.
    if (index < 0 || ConnectionsFrom(address) > 1)
        return;
    const auto record = FClients.begin() + index;
    AbandonTransfer(*record, Context(socket));
    FPeerAddresses->Delete(index);
    FClients.erase(record);
    FClients.emplace_back(); // the records stay as many as the addresses they can serve
}

void TSocketFileReceiver::ServerSocketClientError(TCustomWinSocket& socket, TErrorEvent,
                                                  int& errorCode) {
    ClearSocketError(socket, errorCode);
}

void TSocketFileReceiver::ServerSocketClientRead(TCustomWinSocket& socket) {
    const AnsiString address = socket.RemoteAddress();
    int index = FPeerAddresses->IndexOf(address);
    if (index < 0) {
        if (FPeerAddresses->Count() >= MaxPeers) {
            socket.Close(); // no record left; the known peers keep theirs
            return;
        }
        FPeerAddresses->Add(address);
        index = FPeerAddresses->Count() - 1;
        FClients[static_cast<std::size_t>(index)].PeerAddress = address;
    }
    ReceiveOnRead(FClients[static_cast<std::size_t>(index)], socket, Context(socket));
}
