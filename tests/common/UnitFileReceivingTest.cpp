// The receiving exchange as the server drives it, over real loopback TCP to a push receiver.
#include "UnitFileReceiving.h"

#include "Codec.h"
#include "Files.h"
#include "PushFixture.h"

#include "Application.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>

namespace {

// Expected text of the box shown when the written size differs from the announced size, as with a
// short final block or a block count of 0 whose total misses the announced size.
const AnsiString SizeMismatch = "接收:源和目标字节数不一致";

// Checks that exactly one box was shown, with the application title as its caption and the size
// mismatch text. A failed ASSERT returns only from this helper, so the calling test goes on to its
// later checks.
void ExpectSizeMismatchBox(const ModalBoxCloser& boxes) {
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, ToQString(ApplicationTitle()));
    EXPECT_EQ(boxes.Boxes()[0].text, ToQString(SizeMismatch));
}

// The files in the folder and their bytes; every temporary file is listed under the prefix.
using FolderFiles = std::multimap<AnsiString, AnsiString>;

// Maps each regular file of the folder to its bytes. Any temporary transfer file is keyed by the
// bare prefix, so a test can compare the whole folder without knowing that file's full name. The
// multimap still keeps two such files apart.
FolderFiles FilesIn(const TestFolder& folder) {
    FolderFiles files;
    for (const QString& name : QDir(ToQString(folder.Path())).entryList(QDir::Files)) {
        const AnsiString ansi = FromQString(name);
        files.emplace(IsTransferFileName(ansi) ? TransferFilePrefix : ansi, folder.Read(ansi));
    }
    return files;
}

} // namespace

// --- Whole transfers and when a file is complete -------------------------------------------

TEST_F(PushReceiverTest, FileInTwoBlocksReplacesTheOldFileAndIsLogged) {
    // Fixes the clock so the completion log line below carries a known time stamp.
    const ScopedClock clock(TestMoment);
    // The old file is larger than the new one. If the new bytes were written over it in place,
    // 3500 old bytes would remain and the final read would differ.
    folder.Write("data.bin", FileBytes(5000, 1));
    const AnsiString bytes = FileBytes(1500);
    // Announces 1500 bytes in 2 blocks. The first block is a full 1024 bytes and the second holds
    // the remaining 476.
    Offer(*peer, "data.bin", 1500, 2);
    SendBlock(*peer, bytes.substr(0, 1024), "04");
    EXPECT_FALSE(folder.Exists("data.bin")) << "the offer deletes the old file";
    SendBlock(*peer, bytes.substr(1024), "09");

    EXPECT_EQ(folder.Read("data.bin"), bytes);
    EXPECT_EQ(LogLines(&log), std::vector<AnsiString>{"08:05:09  文件接收完毕: data.bin"});
    EXPECT_TRUE(boxes.Boxes().empty());
    // SendBlock has already taken each expected reply, so nothing else may have been sent.
    EXPECT_EQ(peer->TakeAll(), "");
}

// 2048 bytes in two full blocks. Reaching the announced count of 2 completes the file even though
// no block is short, and no box appears because the sizes agree.
TEST_F(PushReceiverTest, AnnouncedBlockCountCompletesWithoutAShortBlock) {
    const AnsiString bytes = FileBytes(2048);
    Offer(*peer, "even.bin", 2048, 2);
    SendBlock(*peer, bytes.substr(0, 1024), "04");
    SendBlock(*peer, bytes.substr(1024), "09");
    EXPECT_EQ(folder.Read("even.bin"), bytes);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// With a block count of 0, two full 1024-byte blocks do not finish the file, which is absent
// meanwhile. The 4-byte short block finishes it at 2052 bytes, against 2048 announced, so the
// mismatch box appears.
TEST_F(PushReceiverTest, WithoutBlockCountOnlyAShortBlockCompletes) {
    const AnsiString bytes = FileBytes(2048);
    Offer(*peer, "open.bin", 2048, 0);
    SendBlock(*peer, bytes.substr(0, 1024), "04");
    SendBlock(*peer, bytes.substr(1024), "04");
    EXPECT_FALSE(folder.Exists("open.bin"));
    SendBlock(*peer, "tail", "09");
    EXPECT_EQ(folder.Read("open.bin"), bytes + "tail");
    ExpectSizeMismatchBox(boxes);
}

// A first block of 700 bytes is shorter than 1024, so it ends the transfer although 2 blocks were
// announced. The 700 written bytes against 1500 announced bring the box, and the completion is
// still logged.
TEST_F(PushReceiverTest, ShortFirstReadCompletesTheFileAndShowsTheSizeBox) {
    const AnsiString bytes = FileBytes(700);
    Offer(*peer, "short.bin", 1500, 2);
    SendBlock(*peer, bytes, "09");
    EXPECT_EQ(folder.Read("short.bin"), bytes) << "the file stays written";
    ExpectSizeMismatchBox(boxes);
    ASSERT_EQ(LogLines(&log).size(), 1u);
    EXPECT_EQ(AfterTimeStamp(LogLines(&log)[0]), "  文件接收完毕: short.bin");
}

TEST_F(PushReceiverTest, PeerHangingUpWhileTheSizeBoxIsOpenLeavesTheReceiverWorking) {
    // While the mismatch box is open, the peer hangs up and events are pumped. The receiver
    // therefore handles the disconnect from inside the box's own loop.
    boxes.WhileOpen = [&] {
        peer->Close();
        PumpEvents(100);
    };
    Offer(*peer, "hangup.bin", 3000, 0);
    // The block is sent by hand: the 76-byte short block completes the file, and the peer is gone
    // before any reply could be taken.
    Send(*peer, "04");
    ExpectReply(*peer, "05");
    Send(*peer, FileBytes(76));
    ExpectSizeMismatchBox(boxes);
    EXPECT_EQ(folder.Read("hangup.bin"), FileBytes(76));

    // The hook is cleared and a new connection makes a full transfer, showing that the receiver
    // still accepts and writes after that disconnect.
    boxes.WhileOpen = nullptr;
    peer = ReceiverPeer::ConnectTo(port);
    Push(*peer, "after.bin", "still here");
    EXPECT_EQ(folder.Read("after.bin"), "still here");
}

TEST_F(PushReceiverTest, BytesBeyondABlockAreTheNextMessage) {
    // A prior log line makes the empty line that a text message adds before itself show up as its
    // own line.
    log.appendPlainText(QStringLiteral("earlier"));
    const AnsiString bytes = FileBytes(1030);
    Offer(*peer, "split.bin", 1030, 2);
    Send(*peer, "04");
    ExpectReply(*peer, "05");
    // The 1024 block bytes and a text message arrive in one write. The receiver takes exactly 1024
    // bytes as the block, which does not complete the file (1030 announced, 2 blocks), and handles
    // the remaining "08note" as the next message.
    Send(*peer, bytes.substr(0, 1024) + "08note", 2);
    ExpectReply(*peer, "04");
    const auto lines = LogLines(&log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(AfterTimeStamp(lines[2]), " note");
    SendBlock(*peer, bytes.substr(1024), "09");
    EXPECT_EQ(folder.Read("split.bin"), bytes);
}

// --- Offers, cancels and ends -----------------------------------------------------------------

TEST_F(PushReceiverTest, OfferWhileOpenDropsTheEarlierFile) {
    folder.Write("first.txt", "old");
    Offer(*peer, "first.txt", 2048, 2);
    SendBlock(*peer, FileBytes(1024, 3), "04");
    // A new offer arrives while first.txt is still open. first.txt is gone, since its offer
    // already deleted it, and second.txt holds only its own 5 bytes, so none of the earlier 1024
    // carried over.
    Offer(*peer, "second.txt", 5, 1);
    SendBlock(*peer, "fresh", "09");
    EXPECT_FALSE(folder.Exists("first.txt"));
    EXPECT_EQ(folder.Read("second.txt"), "fresh") << "a new offer starts an empty buffer";
}

TEST_F(PushReceiverTest, CancelAfterOfferLeavesNoFile) {
    folder.Write("gone.txt", "old");
    Send(*peer, "01gone.txt");
    ExpectReply(*peer, "03");
    // The cancel is not answered. The next reply taken belongs to the following offer, and the old
    // gone.txt stays deleted by its own offer.
    Send(*peer, "06");
    Send(*peer, "01next.txt");
    ExpectReply(*peer, "03"); // the cancel had no reply of its own
    EXPECT_FALSE(folder.Exists("gone.txt"));
}

TEST_F(PushReceiverTest, ServerEndWritesWhatIsHeldWithoutReplyOrBox) {
    const AnsiString block = FileBytes(1024);
    Offer(*peer, "part.bin", 3000, 3);
    SendBlock(*peer, block, "04");
    // After 1 of 3 blocks, the server's end alone writes the 1024 held bytes under the name. There
    // is no reply, no box despite the 3000 announced, and no log line. The probe offer shows that
    // the record is back at a command.
    Send(*peer, "09");
    EXPECT_EQ(folder.Read("part.bin"), block);
    Send(*peer, "01probe");
    ExpectReply(*peer, "03");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(LogLines(&log).empty());
}

TEST_F(PushReceiverTest, BlockOrEndOutsideATransferWritesNothing) {
    log.appendPlainText(QStringLiteral("earlier"));
    // End and block codes with no file offered. The block code is still answered, and the
    // following bytes are consumed without writing because there is no stream.
    Send(*peer, "09");
    Send(*peer, "04");
    ExpectReply(*peer, "05");
    Send(*peer, "stray");
    // This message is handled as text, which shows that the stray bytes were taken as the expected
    // block and the record returned to commands.
    Send(*peer, "08after"); // the record awaits a command again
    EXPECT_EQ(peer->TakeAll(), "");
    const auto lines = LogLines(&log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(AfterTimeStamp(lines[2]), " after");
    EXPECT_EQ(receiver->FClients[0].Stream, nullptr);
}

// Every way a transfer ends, from a file in progress whose first block lies in its temporary
// file, and what the folder holds afterwards.
TEST_F(PushReceiverTest, FileInProgressLivesInATemporaryFileUntilItsTransferEnds) {
    // Each case starts a new receiver, puts an old f.bin in place, offers with a block count of 0,
    // and sends one full block. While in progress, only the temporary file exists and it holds
    // that block, because the offer already removed the old f.bin.
    const AnsiString block = FileBytes(1024);
    const struct {
        const char* Name;
        std::function<void()> End;
        FolderFiles Left;
    } ends[] = {
        {"a completing block", [&] { SendBlock(*peer, "end", "09"); }, {{"f.bin", block + "end"}}},
        {"the server's end", [&] { Send(*peer, "09"); }, {{"f.bin", block}}},
        {"a cancel", [&] { Send(*peer, "06"); }, {}},
        {"another offer",
         [&] {
             // The new offer deletes f.bin's temporary file and opens an empty one for g.bin,
             // which is what remains.
             Send(*peer, "01g.bin");
             ExpectReply(*peer, "03");
         },
         {{TransferFilePrefix, ""}}},
        {"the last connection closing",
         [&] {
             peer->Close();
             // The ASSERT returns only from the lambda. The wait is for the address record to be
             // released, which drops the temporary file.
             ASSERT_TRUE(WaitUntil([&] { return receiver->FPeerAddresses->Count() == 0; }));
         },
         {}},
        {"the receiver going", [&] { receiver.reset(); }, {}},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.Name);
        Listen();
        folder.Write("f.bin", "old");
        Offer(*peer, "f.bin", 2000, 0);
        SendBlock(*peer, block, "04");
        EXPECT_EQ(FilesIn(folder), (FolderFiles{{TransferFilePrefix, block}}));
        end.End();
        EXPECT_EQ(FilesIn(folder), end.Left);
        // Removes what the case left, so the next case starts from an empty folder apart from the
        // old f.bin it writes.
        for (const auto& [name, bytes] : FilesIn(folder))
            QFile::remove(ToQString(folder.File(name)));
        // The next case's Listen builds a new receiver. For the case that already reset it, this
        // does nothing.
        receiver.reset(); // its temporary file goes with it
    }
}

// A temporary file that fails to take a block (here past the process's file size limit, as a
// full disk would) fails where the file is put in place, and nothing appears under its name.
TEST_F(PushReceiverTest, WriteThatFailsShowsWhereTheFileIsPutInPlaceAndLeavesNoHalfFile) {
    // The first block fills the temporary file to exactly 1024 bytes, the file size limit set
    // next.
    Offer(*peer, "f.bin", 1025, 2);
    SendBlock(*peer, FileBytes(1024), "04");
    {
        // While the limit is exceeded, SIGXFSZ is ignored, so the write fails with EFBIG instead
        // of the signal ending the test process.
        const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit before = limit;
        limit.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // The one-byte short block would complete the file, but the write past the limit fails, so
        // no completion reply comes back.
        SendBlock(*peer, "x", ""); // no "09"
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, ignored);
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, ToQString(EInOutError::FromErrno(EFBIG).Message));
    EXPECT_FALSE(folder.Exists("f.bin"));
    EXPECT_NE(receiver->FClients[0].Stream, nullptr) << "the file is kept";
    // The cancel drops the kept temporary file, so the folder ends empty.
    Send(*peer, "06");
    EXPECT_EQ(FilesIn(folder), FolderFiles{});
    EXPECT_EQ(peer->TakeAll(), "");
}

// --- Text messages and codes -----------------------------------------------------------------

TEST_F(PushReceiverTest, TextMessageKeepsItsLeadingBlanks) {
    log.appendPlainText(QStringLiteral("earlier"));
    // The log shows a blank after the time stamp and then the message with its own two leading
    // blanks, so three blanks appear before the text.
    Send(*peer, "08  下课后交作业 ");
    const auto lines = LogLines(&log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "") << "an empty line comes first";
    EXPECT_EQ(AfterTimeStamp(lines[2]), "   下课后交作业 ");
    EXPECT_EQ(peer->TakeAll(), "");
}

TEST_F(PushReceiverTest, ChannelCodesShortAndUnknownTextsAreIgnored) {
    // Channel codes, a text too short for a code, and an unknown code each get no reply. The next
    // reply taken must be the probe's.
    for (const AnsiString message : {"27", "18", "1", "ZZ?x"})
        Send(*peer, message);
    Send(*peer, "01probe");
    ExpectReply(*peer, "03");
    EXPECT_TRUE(LogLines(&log).empty());
}

TEST_F(PushReceiverTest, BadSizeAnnouncementsRaiseAndChangeOnlyWhatCameBefore) {
    // The offer records 10 bytes in 4 blocks. In "00abc?2" the size fails to parse and raises
    // before anything changes. "0012" has no '?': size 12 is stored and then the block count
    // lookup raises index 1 out of bounds, so the count stays 4.
    Offer(*peer, "f.bin", 10, 4);
    Send(*peer, "00abc?2");
    Send(*peer, "0012");
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_EQ(boxes.Boxes()[1].text, QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(receiver->FClients[0].FileSize, 12);
    EXPECT_EQ(receiver->FClients[0].BlockCount, 4);
    EXPECT_EQ(peer->TakeAll(), "");
}

// The same error from a second host while its box is open; any host can make the text long.
TEST_F(PushReceiverTest, ErrorWhileAReceiverBoxIsOpenIsLoggedInsteadOfNesting) {
    // The second peer comes from another address and so gets its own record. While the first
    // peer's error box is open, the second peer sends the same failing message. That second error
    // goes to the log, and the box count still rises by only one per case.
    auto second = ReceiverPeer::ConnectTo(port, "127.0.0.2");
    const AnsiString longSize(128 * 1024, 'x');
    const struct {
        AnsiString Message;
        AnsiString Shown; // in the box, and in the log after the time stamp and a blank
    } cases[] = {
        {"00abc?2", "'abc' is not a valid integer value"},
        {"00" + longSize + "?2", AnsiString("'").append(EventErrorShownMax - 1, 'x').append("…")},
    };
    for (const auto& sample : cases) {
        // Only the first 20 characters are traced, so the long case does not flood the output.
        SCOPED_TRACE(sample.Shown.substr(0, 20));
        const size_t boxesBefore = boxes.Boxes().size();
        const size_t linesBefore = LogLines(&log).size();
        const OnBoxShown whileOpen([&] { Send(*second, sample.Message); });
        Send(*peer, sample.Message);
        ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1) << "the box opens again once closed";
        EXPECT_EQ(boxes.Boxes().back().text, ToQString(sample.Shown));
        const auto lines = LogLines(&log);
        ASSERT_EQ(lines.size(), linesBefore + 1);
        EXPECT_EQ(AfterTimeStamp(lines.back()), " " + sample.Shown);
    }
}

// --- Where files land ------------------------------------------------------------------------

TEST(FileNamePart, KeepsTheLastPartAfterAnySeparator) {
    // The name is the part after the last backslash, slash or drive colon. A trailing separator
    // leaves an empty name, which later offers refuse.
    EXPECT_EQ(FileNamePart("C:\\课程\\第一章\\train.db"), "train.db");
    EXPECT_EQ(FileNamePart("C:name.txt"), "name.txt");
    EXPECT_EQ(FileNamePart("../x"), "x");
    EXPECT_EQ(FileNamePart("a/../../b"), "b");
    EXPECT_EQ(FileNamePart("/etc/passwd"), "passwd");
    EXPECT_EQ(FileNamePart("dir/"), "");
    EXPECT_EQ(FileNamePart("dir\\"), "");
    EXPECT_EQ(FileNamePart("plain"), "plain");
}

TEST(FileNamePart, TrailByteOfADoubleByteCharacterIsNoSeparator) {
    // "乗" is 0x81 0x5C in GBK: its second byte is the backslash.
    EXPECT_EQ(FileNamePart("乗.txt"), "乗.txt");
    // The backslash byte that ends 乗 is not taken as a separator, while the real backslashes
    // between parts still split.
    EXPECT_EQ(FileNamePart("资料\\乗\\乗表.m"), "乗表.m");
    EXPECT_EQ(FileNamePart("a\\b\x81"), "b\x81") << "a lead byte at the end stands alone";
    EXPECT_EQ(FileNamePart("a\x81/b"), "b") << "the file system splits at a slash after it";
    // The slash after the lead byte splits, leaving "..", which the receiver refuses as a file
    // name.
    EXPECT_EQ(FileNamePart("\x81/.."), "..");
}

TEST_F(PushReceiverTest, OfferedPathsLandInTheFolderUnderTheirLastPart) {
    // The "?7?x" tail does not reach the stored name, and only the last path part is kept.
    Push(*peer, "C:\\Documents\\课程\\train.db?7?x", "one");
    Push(*peer, "D:name.txt", "two");
    Push(*peer, "../escape-up.txt", "three");
    Push(*peer, "a/../../escape-deep.txt", "four");
    Push(*peer, "资料\\乗.txt", "five");
    // The name carries a NUL. The stored file is named by the bytes before it, and the part after
    // it is never created.
    Push(*peer, AnsiString("cut.txt") + '\0' + "/whole.txt", "six");
    EXPECT_EQ(folder.Read("train.db"), "one");
    EXPECT_EQ(folder.Read("name.txt"), "two");
    EXPECT_EQ(folder.Read("escape-up.txt"), "three");
    EXPECT_EQ(folder.Read("escape-deep.txt"), "four");
    EXPECT_EQ(folder.Read("乗.txt"), "five");
    EXPECT_EQ(folder.Read("cut.txt"), "six") << "file calls end the name at the NUL";
    EXPECT_FALSE(folder.Exists("whole.txt"));
    // Opening through Qt with the name as Unicode text checks that the stored raw bytes decode to
    // those same characters.
    QFile stored(QDir(ToQString(folder.Path())).filePath(QString::fromUtf8(u8"乗.txt")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << "stored under the name it spells";
    EXPECT_EQ(stored.readAll(), QByteArray("five"));
    EXPECT_FALSE(folder.Exists("../escape-up.txt"));
    EXPECT_FALSE(folder.Exists("../escape-deep.txt"));
    EXPECT_EQ(AfterTimeStamp(LogLines(&log)[0]), "  文件接收完毕: train.db");
}

TEST_F(PushReceiverTest, SlashAfterALeadByteStillEndsThePath) {
    // A subfolder whose name ends in the lead byte. If the slash after it were read as that byte's
    // trail, the file would land inside this subfolder.
    const AnsiString subfolder = folder.File("a\x81");
    ASSERT_EQ(::mkdir(subfolder.c_str(), 0700), 0);
    Push(*peer, "a\x81/inner.txt", "six");
    EXPECT_EQ(folder.Read("inner.txt"), "six");
    EXPECT_NE(::access((subfolder + "/inner.txt").c_str(), F_OK), 0);
    ::rmdir(subfolder.c_str()); // made by raw bytes that name no text: only they remove it
}

// Names that address no file of their own, the running program, a file the client reads from its
// folder, a file an upload holds, or a file in progress.
TEST_F(PushReceiverTest, RefusedNamesFailWithTheCreationErrorAndReplaceNothing) {
    // The running test program's file name, as raw bytes, offered behind a foreign path to show
    // that the path is ignored and the name itself is refused.
    const AnsiString program =
        QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
            .toStdString();
    // held.m is held open as an upload would hold it. Offering that name must neither replace nor
    // delete it.
    const platform::TFileHold held(folder.Write("held.m", "the student's"));
    for (const AnsiString& name :
         {AnsiString("dir/"), AnsiString("C:\\dir\\"), AnsiString(".."), AnsiString("a/."),
          AnsiString(), "C:\\bin\\" + program, AnsiString("temp.m"), AnsiString("syschk_temp.m"),
          AnsiString("qt.conf"), AnsiString("qt6.conf"), AnsiString("held.m"),
          TransferFilePrefix + "1-1", AnsiString("C:\\~Receiving-1-1")}) {
        SCOPED_TRACE(name);
        const std::size_t boxesBefore = boxes.Boxes().size();
        Offer(*peer, name, 3, 1);
        // The 3 bytes match the announced single block and would complete, but creating the file
        // fails, so no reply comes.
        SendBlock(*peer, "abc", ""); // no "09": the file could not be written
        ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1);
        EXPECT_TRUE(boxes.Boxes().back().text.startsWith(QStringLiteral("Cannot create file")));
        EXPECT_NE(receiver->FClients[0].Stream, nullptr) << "the buffer is kept";
        // The cancel drops the kept buffer before the next name.
        Send(*peer, "06");
    }
    EXPECT_EQ(peer->TakeAll(), "");
    EXPECT_TRUE(LogLines(&log).empty());
    // Only held.m is left: no refused name and no temporary file remains.
    EXPECT_EQ(QDir(ToQString(folder.Path())).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("held.m")});
    EXPECT_EQ(folder.Read("held.m"), "the student's");
}

// --- Size bound ---------------------------------------------------------------------------------

// A file that would grow past its bound, or take the disk below its reserve, is dropped with its
// temporary file; the connection and the record go on.
TEST_F(PushReceiverTest, TransferGrowingPastItsBoundIsDropped) {
    const struct {
        const char* Name;
        TFileBounds Bounds;
        int BlocksTaken; // before the one that is dropped
    } bounds[] = {
        {"three blocks", {.MaxBytes = 3 * 1024}, 3},
        {"the disk's reserve",
         {.DiskReserveBytes = std::numeric_limits<std::uint64_t>::max() / 2},
         0},
    };
    for (const auto& bound : bounds) {
        SCOPED_TRACE(bound.Name);
        limits.FileBounds = bound.Bounds;
        Listen();
        log.clear();
        // Announcing 1 byte with a count of 0 shows that the bound applies to the bytes received,
        // not to the announced size.
        Offer(*peer, "big.bin", 1, 0);
        for (int block = 0; block < bound.BlocksTaken; ++block)
            SendBlock(*peer, FileBytes(1024), "04"); // up to exactly the bound: still taken
        SendBlock(*peer, "y", "");                   // one byte more: dropped
        EXPECT_EQ(FilesIn(folder), FolderFiles{});
        EXPECT_EQ(receiver->FClients[0].Stream, nullptr);
        const auto lines = LogLines(&log);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(AfterTimeStamp(lines[0]), " big.bin 文件过大，已放弃接收");
        // After the drop the record takes commands again, and the same connection can make a new
        // offer.
        Send(*peer, "01after.bin");
        ExpectReply(*peer, "03");
    }
}
