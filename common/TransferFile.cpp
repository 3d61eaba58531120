/*
 * Collects a file being received in a temporary file of its own in the target folder, then renames
 * it over the final path when the transfer ends. The constructor creates the file and keeps errno
 * if that fails. Append checks free disk room before each write and keeps the first write failure.
 * PutInPlace raises whatever was kept, flushes and renames, then releases the descriptor so the
 * destructor no longer deletes the file. The shared name prefix lets leftover files be found and
 * removed.
 */
#include "TransferFile.h"

#include "Files.h"
#include "SysUtils.h"
#include "UnitCommon.h"

#include <QCoreApplication>

#include <cerrno>
#include <utility>

const AnsiString TransferFilePrefix = "~receiving-";

namespace {

// The process id keeps clients that share a folder apart, the count this client's transfers.
AnsiString NewTemporaryName(const AnsiString& folder) {
    // The counter lives for the whole process and is never reset: with process id 500, the names
    // run "~receiving-500-1", "~receiving-500-2" and so on.
    static long long created = 0;
    return AddBackslash(folder) + TransferFilePrefix +
           IntToStr(QCoreApplication::applicationPid()) + "-" + IntToStr(++created);
}

} // namespace

bool IsTransferFileName(const AnsiString& name) {
    // For a name shorter than the prefix, substr returns the whole name, which then fails to
    // match.
    return AnsiSameText(name.substr(0, TransferFilePrefix.size()), TransferFilePrefix);
}

void RemoveLeftoverTransferFiles(const AnsiString& folder) {
    for (const std::string& name : platform::FileNamesIn(folder))
        if (IsTransferFileName(name))
            platform::DeleteUnlessOpen(AddBackslash(folder) + name); // a held one is no leftover
}

TTransferFile::TTransferFile(const AnsiString& folder) : FTemporaryName(NewTemporaryName(folder)) {
    FDescriptor = platform::CreateUnsharedFile(FTemporaryName);
    // errno is read straight after the failed creation, before any other call can change it.
    if (FDescriptor < 0)
        FCreateError = errno;
}

TTransferFile::~TTransferFile() {
    // After a failed creation, or after PutInPlace has taken the descriptor, there is nothing to
    // close or delete, and the renamed file stays.
    if (FDescriptor < 0)
        return;
    platform::CloseDescriptor(FDescriptor);
    platform::DeleteFile(FTemporaryName);
}

bool TTransferFile::Append(const char* bytes, std::size_t count, std::uint64_t diskReserve) {
    // Once a write has failed, later writes are skipped but still counted and answered true, so
    // the transfer runs to its end and PutInPlace raises the kept error.
    if (FDescriptor >= 0 && FWriteError == 0) {
        // A disk that cannot tell its free room is written until it fails.
        const std::optional<std::uint64_t> free = platform::FreeDiskBytes(FDescriptor);
        // With a reserve of 100 and 1024 bytes to write, a disk with 1100 free bytes refuses the
        // block.
        if (free && *free < diskReserve + count)
            return false;
        if (platform::WriteAll(FDescriptor, bytes, count) != 0)
            FWriteError = errno;
    }
    FSize += static_cast<std::int64_t>(count);
    return true;
}

void TTransferFile::PutInPlace(const AnsiString& path) {
    if (FCreateError != 0)
        throw EFCreateError(path, FCreateError);
    // The data is flushed before the rename so that the named file holds it; a failed flush is
    // raised like a failed write.
    if (FWriteError == 0 && platform::FlushToDisk(FDescriptor) != 0)
        FWriteError = errno;
    if (FWriteError != 0)
        throw EInOutError::FromErrno(FWriteError);
    // When the rename fails, the descriptor stays open and the destructor still deletes the
    // temporary file.
    if (platform::RenameFile(FTemporaryName, path) != 0)
        throw EFCreateError(path, errno);
    // exchange sets the descriptor to -1 before closing it, so the destructor skips both closing
    // and deleting.
    platform::CloseDescriptor(std::exchange(FDescriptor, -1));
}
