/*
 * Implements the shared test helpers: file access inside a temporary folder, the Linux immutable
 * flag, a scoped C locale, and ways to wait on the Qt event loop. ModalBoxCloser and
 * ModalDialogDriver each poll the active modal widget on their own 5 ms timer: the first answers
 * message boxes, the second acts on any other dialog and skips message boxes, so the two can run
 * side by side. The remaining helpers build patterned file bytes, strip time stamps from log lines
 * and read back a log widget's lines.
 */
#include "TestSupport.h"

#include "Codec.h"
#include "Files.h"
#include "LogView.h"
#include "UnitCommon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <stdexcept>
#include <utility>

TestFolder::TestFolder() {
    // A QTemporaryDir that could not be created throws here, so no test runs against a missing
    // folder.
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

AnsiString TestFolder::Path() const {
    return platform::AnsiFileName(FDir.path()) + "/";
}

AnsiString TestFolder::Read(const AnsiString& name) const {
    const platform::TFileHandle file(platform::OpenFile(File(name), "rb"));
    AnsiString bytes;
    char block[4096];
    // A file that fails to open stops the loop before fread, giving "". Otherwise 4096-byte blocks
    // are appended until fread returns 0.
    for (size_t count; file && (count = std::fread(block, 1, sizeof block, file.get())) > 0;)
        bytes.append(block, count);
    return bytes;
}

AnsiString TestFolder::Write(const AnsiString& name, const AnsiString& bytes) const {
    const platform::TFileHandle file(platform::OpenFile(File(name), "wb"));
    // A failed open or a short write throws with the file's path.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw std::runtime_error("cannot write " + File(name));
    return File(name);
}

bool TestFolder::Exists(const AnsiString& name) const {
    struct stat info {};
    return platform::FileStatus(File(name), info) == 0;
}

ImmutableFile::ImmutableFile(const AnsiString& path) : FPath(path) {
    // FSet records whether setting the flag worked, so the destructor clears only a flag this
    // object set.
    FSet = SetFlag(true);
}

ImmutableFile::~ImmutableFile() {
    if (FSet)
        SetFlag(false);
}

bool ImmutableFile::SetFlag(bool on) const {
    const int fd = ::open(FPath.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first, and only FS_IMMUTABLE_FL changes, so the file's other
    // flags are kept. If reading them fails, no flags are set and the result is false.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// The current locale's name is copied into a std::string before the next setlocale call, which may
// overwrite the text it returned.
ScopedLocale::ScopedLocale(const char* name) : FSaved(std::setlocale(LC_ALL, nullptr)) {
    FSet = std::setlocale(LC_ALL, name) != nullptr;
    // LANGUAGE is removed only when the locale was set, and saved only if it existed. The
    // destructor therefore restores exactly what was removed.
    if (FSet && qEnvironmentVariableIsSet("LANGUAGE")) {
        FSavedLanguages = qgetenv("LANGUAGE");
        qunsetenv("LANGUAGE");
    }
}

ScopedLocale::~ScopedLocale() {
    if (FSavedLanguages)
        qputenv("LANGUAGE", *FSavedLanguages);
    std::setlocale(LC_ALL, FSaved.c_str());
}

void PressKey(QWidget* widget, int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    // Only a key press is sent, without a release, and sendEvent delivers it before returning.
    QApplication::sendEvent(widget, &press);
}

// Handles events as they come, sleeping between them; the ticking timer bounds each sleep so
// that deadlines and predicates are looked at every few milliseconds without spinning.
static void WaitForEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    // The predicate is checked before the deadline, so a predicate that already holds returns true
    // even with a timeout of 0.
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    // The 5 ms timer makes processEvents with WaitForMoreEvents return at least every few
    // milliseconds, so the predicate and deadline are checked again.
    wake.start(5);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        WaitForEvents();
    }
    return true;
}

void PumpEvents(int ms) {
    QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(5);
    while (!deadline.hasExpired())
        WaitForEvents();
}

ModalBoxCloser::ModalBoxCloser(QMessageBox::StandardButton defaultAnswer)
    : FDefaultAnswer(defaultAnswer), FTimer(new QTimer) {
    QObject::connect(FTimer, &QTimer::timeout, [this] { CloseOpenBox(); });
    FTimer->start(5);
}

ModalBoxCloser::~ModalBoxCloser() {
    delete FTimer;
}

void ModalBoxCloser::CloseOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // Caption and text are recorded before WhileOpen runs and before the answer is given. An
    // answer the box has no button for rejects it instead.
    FBoxes.push_back({box->windowTitle(), box->text()});
    if (WhileOpen)
        WhileOpen();
    QMessageBox::StandardButton answer = FDefaultAnswer;
    if (!FAnswers.empty()) {
        answer = FAnswers.front();
        FAnswers.pop_front();
    }
    if (QAbstractButton* button = box->button(answer))
        button->click();
    else
        box->reject();
}

ModalDialogDriver::ModalDialogDriver(std::function<void(QDialog& dialog)> action)
    : FAction(std::move(action)), FTimer(new QTimer) {
    QObject::connect(FTimer, &QTimer::timeout, [this] { DriveOpenDialog(); });
    FTimer->start(5);
}

ModalDialogDriver::~ModalDialogDriver() {
    delete FTimer;
}

void ModalDialogDriver::DriveOpenDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // An action that waits on the event loop must not be entered again by the next tick.
    if (FDriving || !dialog || qobject_cast<QMessageBox*>(dialog) || !dialog->isVisible())
        return;
    FDriving = true;
    // FCount counts a dialog before its action runs, so Count() includes a dialog whose action is
    // still waiting.
    ++FCount;
    FAction(*dialog);
    if (dialog->isVisible())
        dialog->reject();
    FDriving = false;
}

AnsiString FileBytes(std::size_t count, unsigned seed) {
    AnsiString bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 1024 + seed) % 256);
    return bytes;
}

// The text after a leading stamp of the given shape, in which '9' stands for any digit.
static AnsiString AfterStamp(const AnsiString& line, const AnsiString& shape) {
    // A line shorter than the shape has no stamp. The cast keeps isdigit defined for bytes above
    // 127.
    bool stamped = line.size() >= shape.size();
    for (std::size_t i = 0; stamped && i < shape.size(); ++i)
        stamped = shape[i] == '9' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                  : line[i] == shape[i];
    // Marking the unstamped line makes any comparison against the expected text fail, and shows
    // why.
    return stamped ? line.substr(shape.size()) : "<no time stamp>" + line;
}

AnsiString AfterTimeStamp(const AnsiString& line) {
    return AfterStamp(line, "99:99:99");
}

AnsiString AfterDateTimeStamp(const AnsiString& line) {
    return AfterStamp(line, "9999-99-99 99:99:99");
}

OnBoxShown::OnBoxShown(std::function<void()> action) : FAction(std::move(action)) {
    // As an application-wide filter it sees the Show event of every widget, boxes included.
    qApp->installEventFilter(this);
}

bool OnBoxShown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) && FAction)
        std::exchange(FAction, nullptr)();
    return false;
}

std::vector<AnsiString> LogLines(QPlainTextEdit* log) {
    // Pending entries are written into the widget first, so the text read below includes them.
    FlushLogEntries(log);
    std::vector<AnsiString> lines;
    const QStringList texts = log->toPlainText().split(u'\n');
    for (const QString& text : texts)
        lines.push_back(FromQString(text));
    // Splitting an empty text still yields one empty string, so the lines are dropped when
    // LogHasLines reports none.
    if (!LogHasLines(log))
        lines.clear();
    return lines;
}
