// The push receiver: which record a read uses, its limits, its socket and its end.
#include "PushFixture.h"
#include "SysUtils.h"
#include "UnitCheckText.h"

#include <QHostAddress>
#include <QTimer>

#include <gtest/gtest.h>

// --- One record per peer address ---------------------------------------------------------------

TEST_F(PushReceiverTest, TwoConnectionsFromOneAddressShareOneTransfer) {
    auto second = ReceiverPeer::ConnectTo(port);
    Send(*peer, "01shared.bin");
    ExpectReply(*peer, "03");
    Send(*second, "005?1");
    ExpectReply(*second, "04");
    Send(*peer, "04");
    ExpectReply(*peer, "05");
    Send(*second, "12345");
    ExpectReply(*second, "09");
    EXPECT_EQ(folder.Read("shared.bin"), "12345");
    EXPECT_EQ(receiver->FPeerAddresses->Count(), 1);
}

TEST_F(PushReceiverTest, LastConnectionOfAnAddressClosingGivesUpItsTransferAndRecord) {
    auto second = ReceiverPeer::ConnectTo(port);
    Offer(*peer, "cut.bin", 2000, 2);
    SendBlock(*peer, FileBytes(1024), "04");
    Send(*peer, "04");
    ExpectReply(*peer, "05");

    // With the second connection still open, the record keeps its transfer. Closing the last
    // connection of the address drops the file, frees the record and logs the interruption.
    peer->Close();
    ASSERT_TRUE(WaitUntil([&] { return receiver->FServerSocket->ActiveConnections() == 1; }));
    EXPECT_NE(receiver->FClients[0].Stream, nullptr) << "the address is still connected";
    second->Close();
    ASSERT_TRUE(WaitUntil([&] { return receiver->FPeerAddresses->Count() == 0; }));
    EXPECT_EQ(receiver->FClients[0].Stream, nullptr);
    EXPECT_FALSE(folder.Exists("cut.bin"));
    const auto lines = LogLines(&log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(AfterTimeStamp(lines[0]), " cut.bin 接收中断，已放弃接收");

    // A new connection from the same address finds a fresh record awaiting a command.
    peer = ReceiverPeer::ConnectTo(port);
    Send(*peer, "01next.bin"); // a command again, not the missing block
    ExpectReply(*peer, "03");
}

TEST_F(PushReceiverTest, SecondPeerAddressGetsARecordOfItsOwn) {
    Offer(*peer, "one.bin", 10, 1);
    Send(*peer, "04");
    ExpectReply(*peer, "05");

    // A second address gets a record of its own. Its whole transfer runs while the first record
    // still waits for its block.
    auto other = ReceiverPeer::ConnectTo(port, "127.0.0.2");
    Offer(*other, "two.bin", 5, 1);
    SendBlock(*other, "22222", "09");
    EXPECT_EQ(folder.Read("two.bin"), "22222");

    Send(*peer, "1111111111"); // the first peer's record still expects its block
    ExpectReply(*peer, "09");
    EXPECT_EQ(folder.Read("one.bin"), "1111111111");

    ASSERT_EQ(receiver->FPeerAddresses->Count(), 2);
    EXPECT_EQ(receiver->FPeerAddresses->Strings(1), "127.0.0.2");
    EXPECT_EQ(receiver->FClients[1].PeerAddress, "127.0.0.2");
    EXPECT_EQ(receiver->FindConnectionIndex("127.0.0.2"), 1);
    EXPECT_EQ(receiver->FindConnectionIndex("127.0.0.1"), 0);
    EXPECT_EQ(receiver->FindConnectionIndex("127.0.0.3"), -1);
}

TEST_F(PushReceiverTest, AddressBeyondTheLastRecordIsClosedAndChangesNothing) {
    // Fills the address list to one short of MaxPeers, so the peer's address takes the last
    // record.
    for (int i = 0; i < TSocketFileReceiver::MaxPeers - 1; ++i)
        receiver->FPeerAddresses->Add("10.0." + IntToStr(i / 256) + "." + IntToStr(i % 256));
    Send(*peer, "01last.bin"); // takes the last record
    ExpectReply(*peer, "03");

    // A further address finds no free record. Its connection is closed, its text is not logged and
    // the list is unchanged, while the first peer's transfer goes on.
    auto further = ReceiverPeer::ConnectTo(port, "127.0.0.2");
    Send(*further, "08hello");
    EXPECT_TRUE(further->WaitClosedByReceiver());
    EXPECT_EQ(receiver->FPeerAddresses->Count(), TSocketFileReceiver::MaxPeers);
    EXPECT_EQ(receiver->FPeerAddresses->IndexOf("127.0.0.2"), -1);
    EXPECT_TRUE(LogLines(&log).empty());

    Send(*peer, "003?1");
    ExpectReply(*peer, "04");
    SendBlock(*peer, "end", "09");
    EXPECT_EQ(folder.Read("last.bin"), "end");
}

// Four places, three per address. Connections are made in order from the addresses 127.0.0.n,
// some then send a message we know or a byte that is no message, and a newcomer comes when
// every place is taken or its address has used its share.
TEST_F(PushReceiverTest, NewcomerTakesThePlaceOfTheLongestIdleConnectionOfTheLargestHolder) {
    // The cases below use these limits. "06" counts as a known message that renews a connection's
    // activity, while "x" does not. With {1,1,1,2} and newcomer 3, address 1 holds the most, so
    // its longest idle connection, 0, is closed. If 0 sent "06", connection 1 goes instead.
    limits.MaxConnections = 4;
    limits.MaxConnectionsPerAddress = 3;
    const struct {
        const char* Name;
        std::vector<int> Holders; // the address of each connection
        std::vector<int> Known;   // connections that then send a message we know
        std::vector<int> Idle;    // connections that then send a byte that is no message
        int Newcomer;
        int GivesWay; // the connection closed for it; -1: the newcomer is closed
    } cases[] = {
        {"the address holding the most", {1, 1, 1, 2}, {}, {}, 3, 0},
        {"a message we know keeps a connection", {1, 1, 1, 2}, {0}, {}, 3, 1},
        {"a byte that is no message does not", {1, 1, 1, 2}, {}, {0}, 3, 0},
        {"the longest idle of equal holders", {1, 2, 1, 2}, {0}, {}, 3, 1},
        {"an address past its share", {1, 1, 1}, {}, {}, 1, 0},
        {"nobody holds more than the newcomer's address would", {1, 2, 3, 4}, {}, {}, 5, -1},
        {"the newcomer's address holds the most", {1, 1, 2, 2}, {}, {}, 1, -1},
    };
    const auto from = [](int address) { return "127.0.0." + IntToStr(address); };
    for (const auto& place : cases) {
        SCOPED_TRACE(place.Name);
        Listen();
        // Closes the fixture's own connection so every place starts empty.
        peer->Close();
        ASSERT_TRUE(WaitUntil([&] { return receiver->FServerSocket->ActiveConnections() == 0; }));
        std::vector<std::unique_ptr<ReceiverPeer>> holders;
        for (const int address : place.Holders) {
            holders.push_back(ReceiverPeer::ConnectTo(port, from(address)));
            // Waits for each connection to be counted before the next, so connection order matches
            // the order of the holders.
            ASSERT_TRUE(WaitUntil([&] {
                return receiver->FServerSocket->ActiveConnections() ==
                       static_cast<int>(holders.size());
            }));
        }
        for (const int known : place.Known)
            Send(*holders[static_cast<std::size_t>(known)], "06");
        for (const int idle : place.Idle)
            Send(*holders[static_cast<std::size_t>(idle)], "x");

        auto newcomer = ReceiverPeer::ConnectTo(port, from(place.Newcomer));
        // With -1, no holder holds more than the newcomer's address would after joining, so the
        // newcomer itself is closed.
        if (place.GivesWay < 0) {
            EXPECT_TRUE(newcomer->WaitClosedByReceiver());
            continue;
        }
        EXPECT_TRUE(holders[static_cast<std::size_t>(place.GivesWay)]->WaitClosedByReceiver());
        // One connection left and the newcomer came in, so the count is unchanged. The probe shows
        // that the newcomer is served.
        EXPECT_EQ(receiver->FServerSocket->ActiveConnections(),
                  static_cast<int>(place.Holders.size()));
        Send(*newcomer, "01probe");
        ExpectReply(*newcomer, "03");
    }
}

// The server answers each reply at once: a connection that brings nothing we know this long is
// closed, which gives its transfer up.
TEST_F(PushReceiverTest, ConnectionThatBringsNothingWeKnowIsClosedAndItsTransferGivenUp) {
    // With a one-second idle timeout, an "x" every 300 ms does not keep the connection, because
    // bytes that are no message do not count as activity.
    limits.IdleTimeout = std::chrono::seconds(1);
    for (const bool dripping : {false, true}) {
        SCOPED_TRACE(dripping ? "a byte that is no message now and then" : "silent");
        Listen();
        log.clear();
        Offer(*peer, "stalled.bin", 2000, 2);
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&] { peer->Send("x"); });
        if (dripping)
            drip.start(300);
        EXPECT_TRUE(peer->WaitClosedByReceiver());
        ASSERT_TRUE(WaitUntil([&] { return !LogLines(&log).empty(); }));
        EXPECT_EQ(AfterTimeStamp(LogLines(&log)[0]), " stalled.bin 接收中断，已放弃接收");
    }
}

// --- Socket ------------------------------------------------------------------------------------

TEST_F(PushReceiverTest, IdentityIsTheFirstLocalAddress) {
    const auto addresses = GetLocalIPList();
    // With no local addresses, the identity is empty.
    EXPECT_EQ(receiver->FLocalID, addresses->Count() > 0 ? addresses->Strings(0) : "");
}

TEST_F(PushReceiverTest, ErrorRuleClosesOnlyAbortedOrRefusedConnections) {
    Send(*peer, "08hi");
    TCustomWinSocket& connection = receiver->FServerSocket->Connections(0);
    // The error handler is called directly. Both codes are reset to 0. The first leaves the
    // connection open, the second closes it, and the server keeps listening.
    int code = 10054;
    receiver->ServerSocketClientError(connection, eeReceive, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(connection.Connected());
    code = 10053;
    receiver->ServerSocketClientError(connection, eeReceive, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(peer->WaitClosedByReceiver());
    EXPECT_TRUE(receiver->FServerSocket->Active());
}

TEST(PushReceiver, PortInUseRaisesTheSocketError) {
    ProgramFolder folder;
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    try {
        // Another listener already holds the port, so building the receiver raises with the
        // failing bind call named in the message.
        TSocketFileReceiver receiver(folder.Path(), other.serverPort());
        FAIL() << "a receiver exists on a port in use";
    } catch (const ESocketError& error) {
        EXPECT_NE(error.Message.find("on API 'bind'"), AnsiString::npos) << error.Message;
    }
}

// --- End -----------------------------------------------------------------------------------------

TEST_F(PushReceiverTest, DestroyingMidTransferWritesNothing) {
    // Two records are mid-transfer: one holds a block, the other awaits one. Destroying the
    // receiver closes both connections and writes neither file. open.bin does not come back
    // because its offer already deleted it.
    folder.Write("open.bin", "old");
    Offer(*peer, "open.bin", 2000, 2);
    SendBlock(*peer, FileBytes(1024), "04");
    auto other = ReceiverPeer::ConnectTo(port, "127.0.0.2");
    Offer(*other, "expecting.bin", 10, 1);
    Send(*other, "04");
    ExpectReply(*other, "05");

    receiver.reset();
    EXPECT_TRUE(peer->WaitClosedByReceiver());
    EXPECT_TRUE(other->WaitClosedByReceiver());
    EXPECT_FALSE(folder.Exists("open.bin"));
    EXPECT_FALSE(folder.Exists("expecting.bin"));
}
