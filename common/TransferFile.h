// A file in progress: collected block by block in a temporary file of its own in the receiver's
// folder, and put in place under its name, whole, when its transfer ends.
#pragma once

#include "AnsiString.h"

#include <cstddef>
#include <cstdint>

// Every temporary file's name begins with this, and no received file's may: a push or download
// can then neither name, replace nor read a file in progress.
extern const AnsiString TransferFilePrefix;

// Whether a name in the folder is that of a temporary file (ASCII letter case ignored, as a file
// system that ignores it would).
bool IsTransferFileName(const AnsiString& name);

// Deletes the temporary files that a client which ended without cleaning up (a crash, a power
// cut) left in the folder; those a running client holds stay.
void RemoveLeftoverTransferFiles(const AnsiString& folder);

class TTransferFile {
public:
    // Creates the temporary file in the folder. A failure is kept and raised when the file is
    // put in place, where writing it failed before.
    explicit TTransferFile(const AnsiString& folder);
    // A temporary file that was not put in place is deleted.
    ~TTransferFile();
    TTransferFile(const TTransferFile&) = delete;
    TTransferFile& operator=(const TTransferFile&) = delete;

    // Writes the bytes at the end unless the disk would keep less than the reserve afterwards;
    // then false and nothing is written. A failed write is kept, like a failed creation.
    bool Append(const char* bytes, std::size_t count, std::uint64_t diskReserve);
    std::int64_t Size() const { return FSize; }
    const AnsiString& TemporaryName() const { return FTemporaryName; }
    // Puts what was received in place under the path, replacing a file of that name. Raises the
    // file-creation error, or the I/O error of a failed write, and keeps everything as it was
    // when it cannot.
    void PutInPlace(const AnsiString& path);

private:
    AnsiString FTemporaryName;
    int FDescriptor = -1;
    std::int64_t FSize = 0;
    int FCreateError = 0; // why the temporary file could not be created
    int FWriteError = 0;  // why a write to it failed
};
