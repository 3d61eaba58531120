// The file receiving exchange that the push receiver and the download channels share: the
// transfer record and the one algorithm every read event runs on it.
#pragma once

#include "AnsiString.h"
#include "TransferFile.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

class QPlainTextEdit;
class TCustomWinSocket;

// One transfer: whether the next read is a text message or a file block, and the file so far.
struct CMM_CLIENTInfo {
    std::unique_ptr<TTransferFile> Stream; // the file so far; absent between transfers
    AnsiString FilePath;
    AnsiString PeerAddress;
    AnsiString FileName;
    bool AwaitingCommand = true;
    int FileSize = 0;
    int BytesReceived = 0;
    int BlocksReceived = 0;
    int BlockCount = 0;
};

// The size the server announces and the record's counts are 32-bit: a file past this could
// not be counted. A larger one is dropped as it grows past it.
constexpr std::int64_t MaxReceivedFileBytes = std::numeric_limits<std::int32_t>::max();
// Room a received file must leave on the disk: the machine's own paging and temporary files
// and the client's settings, log and instrumented answers need it. A file that would take the
// disk below it is dropped as one that is too large.
constexpr std::uint64_t ReceivingDiskReserveBytes = 256u * 1024u * 1024u;

// How large a received file may grow; tests give smaller bounds.
struct TFileBounds {
    std::int64_t MaxBytes = MaxReceivedFileBytes;
    std::uint64_t DiskReserveBytes = ReceivingDiskReserveBytes;
};

// What a download channel adds to the exchange: the codes "27" and "18" and its own steps
// around a completed file. The push receiver has none of them.
struct TChannelSteps {
    std::function<void()> EnableButton; // before the file is written
    std::function<void()> ClearBusy;    // after "09" went out, and on "27"
};

// Everything a read needs besides the record and the connection.
struct TReceiveContext {
    AnsiString Folder;                // where files are written
    AnsiString Identity;              // follows the code of every reply
    QPlainTextEdit* Log;              // no lines when absent
    const TChannelSteps* Channel;     // absent on the push receiver
    TFileBounds Bounds;               // of every file
    std::function<void()> OnActive{}; // the read is a message we know or moves a transfer on
};

enum class TReadOutcome { Handled, FileCompleted };

// Handles one read event on the record: a text message while it awaits a command, else one
// block of at most 1024 bytes, which goes to the file's temporary file. FileCompleted once a
// completing block has put the file in place, been acknowledged and logged, and any
// size-mismatch box has closed. An error, and the size-mismatch box, follow the one-box rule of
// ShowEventErrorBox with the context's log.
TReadOutcome ReceiveOnRead(CMM_CLIENTInfo& record, TCustomWinSocket& socket,
                           const TReceiveContext& context);

// Drops a file in progress whose peer has gone, deleting its temporary file, and logs that it
// was given up; the record awaits a command again.
void AbandonTransfer(CMM_CLIENTInfo& record, const TReceiveContext& context);

// The last part of an offered name: what follows its last "\", ":" or "/", where a byte that is
// the second of a double-byte character does not count ("/" always counts).
AnsiString FileNamePart(const AnsiString& offeredName);
