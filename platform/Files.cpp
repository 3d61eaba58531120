/*
 * Carries the program's GBK file names over to the file system's own bytes, and keeps files from
 * being changed while the program uses them. Inside the process, a file is known by its device and
 * inode. Each hold on it, whether an unshared open or a TFileHold, raises a count. While that
 * count is above zero, OpenFile for writing, DeleteFile and RenameFile refuse the file with EBUSY.
 * Across processes, CreateUnsharedFile takes an exclusive flock, and DeleteUnlessOpen tests that
 * lock before it unlinks. Every call first needs NativeFileName to accept the name, and otherwise
 * fails without touching the disk.
 */
#include "Files.h"

#include "Codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// A file as the file system knows it, whatever name reaches it.
using TIdentity = std::pair<dev_t, ino_t>;

// How many holds each file has, and the files open unshared. One thread uses them.
std::map<TIdentity, int>& Holds() {
    static std::map<TIdentity, int> holds;
    return holds;
}
// A second OpenFileUnshared of the same file is refused by scanning these values, so each identity
// appears here at most once.
std::map<std::FILE*, TIdentity>& UnsharedOpens() {
    static std::map<std::FILE*, TIdentity> opens;
    return opens;
}

// The name in the file system's bytes; none, with errno set to failure, when it cannot be
// carried there.
std::optional<std::string> Native(const std::string& name, int failure) {
    std::optional<std::string> native = NativeFileName(name);
    if (!native)
        errno = failure;
    return native;
}

bool IdentityOf(const std::string& native, TIdentity& identity) {
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

void Hold(const TIdentity& identity) {
    ++Holds()[identity];
}

void Unhold(const TIdentity& identity) {
    const auto found = Holds().find(identity);
    if (found != Holds().end() && --found->second == 0)
        Holds().erase(found);
}

bool IsHeld(const std::string& native) {
    TIdentity identity;
    // The empty check saves a stat while nothing is held; a name that cannot be stated counts as
    // not held.
    return !Holds().empty() && IdentityOf(native, identity) && Holds().contains(identity);
}

bool Changes(const char* mode) {
    // Any write, append or update letter makes the mode a change, so "r+b" is refused on a held
    // file just as "wb" is.
    return std::strpbrk(mode, "wa+") != nullptr;
}

// -1 with errno EBUSY, as the system's refusal of a file in use.
int Busy() {
    errno = EBUSY;
    return -1;
}

} // namespace

std::optional<std::string> NativeFileName(const std::string& name) {
    // The name ends at its first NUL byte, as a C string would.
    const QString text = ToQString(name.substr(0, name.find('\0')));
    if (text.contains(QChar::ReplacementCharacter)) // no GBK character decodes to it
        return std::nullopt;
    const QByteArray native = QFile::encodeName(text);
    // A name whose characters the file system encoding cannot carry both ways is refused, so it
    // never reaches a different file.
    if (QFile::decodeName(native) != text)
        return std::nullopt;
    return native.toStdString();
}

std::string AnsiFileName(const QString& name) {
    std::string ansi;
    // Character by character, so that one without a GBK form is known by its own "?".
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype units = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString character = name.mid(i, units);
        const std::string bytes = FromQString(character);
        // A character with no GBK form becomes 0xFF, which is no GBK lead byte. NativeFileName
        // therefore refuses the name later, instead of taking it for a real "?" that names another
        // file.
        ansi += bytes == "?" && character != QStringLiteral("?") ? std::string(1, '\xFF') : bytes;
        i += units;
    }
    return ansi;
}

std::FILE* OpenFile(const std::string& name, const char* mode) {
    // A name that cannot be carried cannot exist, so reading it reports ENOENT; creating it
    // reports EILSEQ.
    const std::optional<std::string> native = Native(name, Changes(mode) ? EILSEQ : ENOENT);
    if (!native)
        return nullptr;
    if (Changes(mode) && IsHeld(*native)) {
        Busy();
        return nullptr;
    }
    return std::fopen(native->c_str(), mode);
}

std::FILE* OpenFileUnshared(const std::string& name) {
    const std::optional<std::string> native = Native(name, ENOENT);
    std::FILE* file = native ? std::fopen(native->c_str(), "rb") : nullptr;
    if (!file)
        return nullptr;
    struct stat status {};
    // The identity comes from the opened descriptor, so it is the file actually opened even if the
    // name changed in between; errno survives the close.
    if (::fstat(fileno(file), &status) != 0) {
        const int error = errno;
        std::fclose(file);
        errno = error;
        return nullptr;
    }
    const TIdentity identity{status.st_dev, status.st_ino};
    for (const auto& [open, openIdentity] : UnsharedOpens()) {
        if (openIdentity == identity) {
            std::fclose(file);
            Busy();
            return nullptr;
        }
    }
    // The open is recorded before the hold, and CloseFile undoes both.
    UnsharedOpens().emplace(file, identity);
    Hold(identity);
    return file;
}

int CloseFile(std::FILE* file) {
    // Any FILE* may come here; only unshared opens give back a hold.
    const auto found = UnsharedOpens().find(file);
    if (found != UnsharedOpens().end()) {
        Unhold(found->second);
        UnsharedOpens().erase(found);
    }
    return std::fclose(file);
}

int FileStatus(const std::string& name, struct stat& status) {
    const std::optional<std::string> native = Native(name, ENOENT);
    return native ? ::stat(native->c_str(), &status) : -1;
}

int DeleteFile(const std::string& name) {
    const std::optional<std::string> native = Native(name, ENOENT);
    if (!native)
        return -1;
    if (IsHeld(*native))
        return Busy();
    return ::unlink(native->c_str());
}

int RenameFile(const std::string& from, const std::string& to) {
    const std::optional<std::string> nativeFrom = Native(from, ENOENT);
    const std::optional<std::string> nativeTo = nativeFrom ? Native(to, EILSEQ) : std::nullopt;
    if (!nativeTo)
        return -1;
    // The target is checked too, because the rename would replace a held file.
    if (IsHeld(*nativeFrom) || IsHeld(*nativeTo))
        return Busy();
    return std::rename(nativeFrom->c_str(), nativeTo->c_str());
}

int ForceFolders(const std::string& path) {
    const std::optional<std::string> native = Native(path, EILSEQ);
    if (!native)
        return -1;
    std::error_code error;
    // Folders that already exist are no error; each missing folder along the path is created.
    std::filesystem::create_directories(*native, error);
    if (!error)
        return 0;
    errno = error.value();
    return -1;
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    const std::optional<std::string> native = NativeFileName(folder);
    std::vector<std::string> names;
    if (!native)
        return names;
    const QDir entries(QFile::decodeName(QByteArray::fromStdString(*native)));
    for (const QString& name : entries.entryList(QDir::Files | QDir::Hidden | QDir::System))
        names.push_back(AnsiFileName(name));
    return names;
}

// The lock that keeps another process's DeleteUnlessOpen away is taken at once; the kernel lets
// it go with the last descriptor, also when the process dies.
int CreateUnsharedFile(const std::string& name) {
    const std::optional<std::string> native = Native(name, EILSEQ);
    if (!native)
        return -1;
    const int descriptor = ::open(native->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(native->c_str());
        errno = error;
        return -1;
    }
    return descriptor;
}

int WriteAll(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        // A short write continues with the remaining bytes and an interrupted one is retried, so 0
        // means all count bytes were written.
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

int FlushToDisk(int descriptor) {
    return ::fdatasync(descriptor);
}

int CloseDescriptor(int descriptor) {
    return ::close(descriptor);
}

std::optional<std::uint64_t> FreeDiskBytes(int descriptor) {
    struct statvfs disk {};
    if (::fstatvfs(descriptor, &disk) != 0)
        return std::nullopt;
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
}

int DeleteUnlessOpen(const std::string& name) {
    const std::optional<std::string> native = Native(name, ENOENT);
    if (!native)
        return -1;
    // O_NOFOLLOW makes a symbolic link fail to open, instead of testing the lock on the file it
    // points to.
    const int descriptor = ::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return -1;
    int result = -1;
    // The lock is granted only when no descriptor from CreateUnsharedFile still holds it. The
    // unlink happens while the lock is held, and EWOULDBLOCK is reported as EBUSY, like the
    // in-process refusals.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        result = ::unlink(native->c_str());
    else if (errno == EWOULDBLOCK)
        errno = EBUSY;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return result;
}

std::string ExecutableFolder() {
    return AnsiFileName(QCoreApplication::applicationDirPath());
}

std::string ExecutableFileName() {
    return AnsiFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

TFileHold::TFileHold(const std::string& name) {
    const std::optional<std::string> native = NativeFileName(name);
    TIdentity identity;
    // A name that cannot be carried over or stated gives a hold that holds nothing, and releasing
    // it does nothing.
    if (!native || !IdentityOf(*native, identity))
        return;
    FHeld = true;
    FDevice = identity.first;
    FInode = identity.second;
    Hold(identity);
}

TFileHold::~TFileHold() {
    Release();
}

TFileHold::TFileHold(TFileHold&& other) noexcept
    : FHeld(std::exchange(other.FHeld, false)), FDevice(other.FDevice), FInode(other.FInode) {}

TFileHold& TFileHold::operator=(TFileHold&& other) noexcept {
    if (this != &other) {
        // The hold this object already owns is released before it takes the other's.
        Release();
        FHeld = std::exchange(other.FHeld, false);
        FDevice = other.FDevice;
        FInode = other.FInode;
    }
    return *this;
}

void TFileHold::Release() {
    if (std::exchange(FHeld, false))
        Unhold({FDevice, FInode});
}

} // namespace platform
