// The download channel: its request, its codes, its completion steps and its end point.
#include "UnitThreadReceiverNew.h"
#include "Application.h"
#include "Codec.h"
#include "PushFixture.h"
#include "SysUtils.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// ExpectReply expects every reply code from the channel to be followed by this number.
const AnsiString StudentNo = "20230017";

class DownloadChannelTest : public testing::Test {
protected:
    // Runs after the derived fixture's constructor, so bounds set there are in place when the
    // channel is made. The read counter is attached before connecting, so every read is counted.
    // Accept is called only once the client socket is active.
    void SetUp() override {
        channel = std::make_unique<TSocketFileReceiverNew>(folder.Path(), fileBounds);
        channel->FLog = &log;
        channel->FStudentNo = StudentNo;
        channel->FButton = &button;
        button.setEnabled(false);
        reads = std::make_unique<ReadCounter>(channel->FClientSocket->OnRead);
        EXPECT_TRUE(channel->Connect("127.0.0.1", server.Port()));
        ASSERT_TRUE(WaitUntil([this] { return channel->FClientSocket->Active(); }));
        peer = server.Accept();
    }

    // Waits until the channel's read count has risen by one, so its handling is finished before
    // the test checks. Each message is expected to arrive in one read.
    void Send(const AnsiString& message) {
        const int before = reads->Count();
        peer->Send(message);
        ASSERT_TRUE(reads->WaitFor(before + 1)) << "not handled: " << message.substr(0, 20);
    }
    // Takes exactly the code plus the student number and no more, leaving later bytes for later
    // checks.
    void ExpectReply(const AnsiString& code) {
        EXPECT_EQ(peer->Take(code.size() + StudentNo.size()), code + StudentNo);
    }
    // An offer takes three exchanges: the name, then "size?blocks", then the code that precedes a
    // block. Each has its own reply.
    void Offer(const AnsiString& name, int size, int blocks) {
        Send("01" + name);
        ExpectReply("03");
        Send("00" + IntToStr(size) + "?" + IntToStr(blocks));
        ExpectReply("04");
        Send("04");
        ExpectReply("05");
    }
    // Starting a download sets the busy flag and sends a request carrying the student number.
    void StartDownload() {
        channel->StartDownload();
        EXPECT_TRUE(channel->FDownloading);
        ExpectReply("18");
    }

    TFileBounds fileBounds; // the channel is made with these
    ProgramFolder folder;
    QPlainTextEdit log;
    QPushButton button;
    ModalBoxCloser boxes;
    ChannelServer server;
    std::unique_ptr<TSocketFileReceiverNew> channel;
    std::unique_ptr<ReadCounter> reads;
    std::unique_ptr<ReceiverPeer> peer;
};

// Files may grow to one block.
class BoundedDownloadChannelTest : public DownloadChannelTest {
protected:
    // Set in the constructor so that SetUp builds the channel with a bound of one block.
    BoundedDownloadChannelTest() { fileBounds.MaxBytes = 1024; }
};

} // namespace

// --- Downloads
// ------------------------------------------------------------------------------------

TEST_F(DownloadChannelTest, CompletedFileRunsEveryStepAndTheCallbackLast) {
    struct Seen {
        bool called = false, busy = true, buttonEnabled = false, fileWritten = false;
        std::size_t boxes = 0, logLines = 0;
    } seen;
    // Records the channel's state at the moment the callback runs, to check what has already
    // happened by then.
    channel->FOnDone = [&] {
        seen = {true,
                channel->FDownloading,
                button.isEnabled(),
                folder.Exists("train.db"),
                boxes.Boxes().size(),
                LogLines(&log).size()};
    };
    StartDownload();
    Offer("train.db", 1500, 2);
    Send(FileBytes(1024));
    ExpectReply("04");
    EXPECT_FALSE(seen.called);
    Send("04");
    ExpectReply("05");
    // The 5-byte short block completes the file at 1029 bytes against 1500 announced, so the
    // mismatch box is shown before the callback runs.
    Send("short");
    ExpectReply("09");

    EXPECT_EQ(folder.Read("train.db"), FileBytes(1024) + "short");
    EXPECT_TRUE(seen.called);
    EXPECT_FALSE(seen.busy);
    EXPECT_TRUE(seen.buttonEnabled);
    EXPECT_TRUE(seen.fileWritten);
    EXPECT_EQ(seen.boxes, 1u) << "the callback runs after the size box has closed";
    EXPECT_EQ(seen.logLines, 1u);
    EXPECT_EQ(AfterTimeStamp(LogLines(&log)[0]), "  文件接收完毕: train.db");
    EXPECT_EQ(boxes.Boxes()[0].text, ToQString("接收:源和目标字节数不一致"));
}

TEST_F(DownloadChannelTest, FileThatCannotBeWrittenLeavesTheChannelBusy) {
    bool called = false;
    channel->FOnDone = [&] { called = true; };
    StartDownload();
    // "shared/" has an empty last part, so creating the file fails.
    Offer("shared/", 3, 1);
    Send("abc");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("Cannot create file")));
    EXPECT_TRUE(button.isEnabled()) << "the button comes back before the file is written";
    EXPECT_TRUE(channel->FDownloading);
    EXPECT_FALSE(called);
    EXPECT_TRUE(LogLines(&log).empty());
    EXPECT_EQ(peer->TakeAll(), "");
}

TEST_F(DownloadChannelTest, ServerEndWritesTheFileButKeepsTheChannelBusy) {
    bool called = false;
    channel->FOnDone = [&] { called = true; };
    StartDownload();
    Offer("share.zip", 3000, 3);
    Send(FileBytes(1024));
    ExpectReply("04");
    // The server's end writes what is held, yet the download neither ends nor calls back, and the
    // button stays disabled.
    Send("09");
    EXPECT_EQ(folder.Read("share.zip"), FileBytes(1024));
    EXPECT_TRUE(channel->FDownloading);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_FALSE(called);
    EXPECT_EQ(peer->TakeAll(), "");
}

TEST_F(BoundedDownloadChannelTest, TransferDroppedPastTheBoundEndsTheDownloadWithoutTheCallback) {
    bool called = false;
    channel->FOnDone = [&] { called = true; };
    StartDownload();
    Offer("huge.bin", 1, 0);
    Send(FileBytes(1024)); // exactly at the bound: still taken
    ExpectReply("04");
    Send("04");
    ExpectReply("05");
    // The first full block reaches exactly the 1024-byte bound. One more byte passes it, so the
    // file is dropped and the download ends, enabling the button but skipping the callback.
    Send("y");
    EXPECT_FALSE(channel->FDownloading);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(called);
    EXPECT_FALSE(folder.Exists("huge.bin"));
}

// --- A connection that closes --------------------------------------------------------------------

TEST_F(DownloadChannelTest, ConnectionClosingMidFileGivesTheDownloadUp) {
    StartDownload();
    Offer("train.db", 2000, 2);
    // The connection closes after the offer and before any block. The busy flag clears, the record
    // returns to awaiting commands, and the interruption is logged under the offered name.
    peer->Close();
    ASSERT_TRUE(WaitUntil([this] { return !channel->FDownloading; }));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(channel->FClients.AwaitingCommand) << "the next offer is no block";
    ASSERT_EQ(LogLines(&log).size(), 1u);
    EXPECT_EQ(AfterTimeStamp(LogLines(&log)[0]), " train.db 接收中断，已放弃接收");
}

TEST_F(DownloadChannelTest, ConnectionClosingBeforeAnyOfferClearsTheBusyFlagWithoutALogLine) {
    StartDownload();
    peer->Close();
    ASSERT_TRUE(WaitUntil([this] { return !channel->FDownloading; }));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(LogLines(&log).empty());
}

// --- The channel's own codes ---------------------------------------------------------------------

TEST_F(DownloadChannelTest, NoSharedFileClearsTheBusyFlagAndLogs) {
    StartDownload();
    // This code clears the busy flag and logs, but sends no reply and leaves the button disabled.
    Send("27");
    EXPECT_FALSE(channel->FDownloading);
    EXPECT_FALSE(button.isEnabled());
    const auto lines = LogLines(&log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(AfterTimeStamp(lines[0]), " 服务端没有设置共享文件");
    EXPECT_EQ(peer->TakeAll(), "");
}

TEST_F(DownloadChannelTest, IdentityRequestIsAnsweredWithTheStudentNumber) {
    // Answered even without a download started.
    Send("18");
    ExpectReply("21");
}

TEST_F(DownloadChannelTest, WithoutALogNothingIsWrittenToIt) {
    // With the log field null, a text message and the no-share code are handled without writing to
    // any log.
    channel->FLog = nullptr;
    Send("08hello");
    Send("27");
    EXPECT_TRUE(LogLines(&log).empty());
}

// --- End point -----------------------------------------------------------------------------------

TEST_F(DownloadChannelTest, SameEndPointIsNoChangeAndAnotherOneRaises) {
    // Connecting again to the same end point returns true and keeps the connection. Another port
    // raises while the socket is active and leaves port and connection as they were.
    EXPECT_TRUE(channel->Connect("127.0.0.1", server.Port()));
    EXPECT_TRUE(channel->FClientSocket->Active());
    try {
        channel->Connect("127.0.0.1", server.Port() + 1);
        FAIL() << "a different port was taken while connected";
    } catch (const ESocketError& error) {
        EXPECT_EQ(error.Message, "Can't change value while socket is active");
    }
    EXPECT_EQ(channel->FClientSocket->Port(), server.Port());
    EXPECT_TRUE(channel->FClientSocket->Active());
    Send("18"); // still the same connection
    ExpectReply("21");
}

TEST_F(DownloadChannelTest, ErrorRuleClosesOnlyAbortedOrRefusedConnections) {
    // The error handler is called directly. Each code is reset to 0, but only the second one
    // closes the connection.
    int code = 10054;
    channel->ClientSocketError(channel->FClientSocket->Socket(), eeReceive, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(channel->FClientSocket->Active());
    code = 10061;
    channel->ClientSocketError(channel->FClientSocket->Socket(), eeConnect, code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(channel->FClientSocket->Active());
}

TEST_F(DownloadChannelTest, ChannelDestroyedWhileTheSizeBoxIsOpenCallsNothing) {
    bool called = false;
    channel->FOnDone = [&] { called = true; };
    // The channel is destroyed from inside its own size box. The file was written before the box,
    // and after the box closes nothing of the channel runs, so the callback is not called.
    const OnBoxShown ownerGoes([this] { channel.reset(); });
    StartDownload();
    Offer("train.db", 10, 1);
    Send("short");
    ExpectReply("09");
    ASSERT_TRUE(WaitUntil([this] { return channel == nullptr && !boxes.Boxes().empty(); }));
    EXPECT_EQ(folder.Read("train.db"), "short");
    EXPECT_FALSE(called);
}

TEST_F(DownloadChannelTest, DestroyingMidTransferWritesNothing) {
    StartDownload();
    Offer("train.db", 2000, 2);
    // Destroying the channel mid-transfer closes the connection, and no file appears because no
    // block has arrived.
    channel.reset();
    EXPECT_TRUE(peer->WaitClosedByReceiver());
    EXPECT_FALSE(folder.Exists("train.db"));
}
