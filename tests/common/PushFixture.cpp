/*
 * Drives a TSocketFileReceiver through a push transfer from the test side. Listen builds it on a
 * system-chosen port and connects a peer; each step sends a message, waits until the receiver's
 * read handler has finished, then checks the reply. Offer, SendBlock and Push layer the protocol:
 * the name, then size and block count, then each block announced by "04".
 */
#include "PushFixture.h"

void PushReceiverTest::Listen() {
    receiver = std::make_unique<TSocketFileReceiver>(folder.Path(), 0, // the system picks
                                                     limits);
    port = receiver->FServerSocket->Port();
    receiver->FLog = &log;
    // Wraps the read handler the receiver installed, before the peer connects, so no read goes
    // uncounted.
    reads = std::make_unique<ReadCounter>(receiver->FServerSocket->OnClientRead);
    peer = ReceiverPeer::ConnectTo(port);
}

void PushReceiverTest::Send(ReceiverPeer& from, const AnsiString& message, int readEvents) {
    // The count is taken before sending so that reads from earlier messages are not taken for this
    // one.
    const int before = reads->Count();
    from.Send(message);
    ASSERT_TRUE(reads->WaitFor(before + readEvents)) << "not handled: " << message.substr(0, 20);
}

void PushReceiverTest::ExpectReply(ReceiverPeer& from, const AnsiString& code) {
    // Takes exactly the code plus identity bytes, leaving anything after them for the next reply.
    EXPECT_EQ(from.Take(code.size() + Id().size()), code + Id());
}

void PushReceiverTest::Offer(ReceiverPeer& from, const AnsiString& name, int size, int blocks) {
    Send(from, "01" + name);
    ExpectReply(from, "03");
    Send(from, "00" + IntToStr(size) + "?" + IntToStr(blocks));
    ExpectReply(from, "04");
}

void PushReceiverTest::SendBlock(ReceiverPeer& from, const AnsiString& block,
                                 const AnsiString& replyCode) {
    Send(from, "04");
    ExpectReply(from, "05");
    Send(from, block);
    if (!replyCode.empty())
        ExpectReply(from, replyCode);
}

void PushReceiverTest::Push(ReceiverPeer& from, const AnsiString& name, const AnsiString& bytes) {
    // Rounds up: 2500 bytes give (2500 + 1023) / 1024 = 3 blocks of 1024, 1024 and 452; empty
    // bytes give no blocks.
    const int blocks = static_cast<int>((bytes.size() + 1023) / 1024);
    Offer(from, name, static_cast<int>(bytes.size()), blocks);
    // Each block but the last is answered with "04", the last with "09".
    for (int i = 0; i < blocks; ++i)
        SendBlock(from, bytes.substr(static_cast<std::size_t>(i) * 1024, 1024),
                  i + 1 == blocks ? "09" : "04");
}
