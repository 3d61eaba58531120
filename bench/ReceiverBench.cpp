// The file receivers of the real main window under attack, with peers on loopback from several
// addresses: four hosts that each leave a push of 32 MiB and 1 KiB unfinished and drip a byte,
// against a 348-byte "train.db" download and a 3,000-byte push; a 65 MiB push, against a bare
// blocking receiver that speaks the same exchange and writes the file the same way (the floor);
// and 64 places held by eight hosts that drip a byte every 50 s, against the teacher's push every
// 10 s for two minutes (goal: each within 5 s). Every case runs in a fresh process and reports
// its times and the peak growth of its resident set; the 65 MiB push and its floor run on one
// processor, as the upload benchmark does.
#include "ChildRuns.h"
#include "LoopbackPeers.h"

#include "AnsiString.h"
#include "UnitCommon.h"
#include "UnitMain.h"
#include "UnitThreadReceiver.h"
#include "UnitThreadReceiverNew.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kHoardBytes = 32 * 1024 * 1024 + 1024;
constexpr int kHoarders = 4;
constexpr std::size_t kDownloadBytes = 348;
constexpr std::size_t kTeacherPushBytes = 3000;
constexpr std::size_t kLargeBytes = 65 * 1024 * 1024;
constexpr int kPlaceHosts = 8;
constexpr int kPlacesPerHost = 8;
constexpr auto kDripEvery = std::chrono::seconds(50);
constexpr auto kTeacherEvery = std::chrono::seconds(10);
constexpr int kTeacherPushes = 13; // past two idle closes of 60 s
constexpr double kGoalMs = 5000;
constexpr int kRounds = 3;
const std::string kStudentNo = "20260001";
const std::string kTeacher = "127.0.0.2";

using Clock = BenchClock;

// The real main window with its program folder in a fresh temporary folder, the peers' work on
// threads and the window's event loop here until they are done.
class TClientRun {
public:
    TClientRun() : FFolder(FTemp.path().toStdString()) {
        FWindow = std::make_unique<TFormMain>();
        if (!FWindow->FPushReceiver) {
            std::fprintf(stderr, "receiver_bench: the push receiver could not listen\n");
            std::exit(1);
        }
    }
    int PushPort() const { return FWindow->FPushReceiver->FServerSocket->Port(); }
    std::size_t PushIdLength() const { return FWindow->FPushReceiver->FLocalID.size(); }
    TFormMain& Window() { return *FWindow; }
    std::string File(const std::string& name) const { return ReadFile(FFolder.Path() + name); }
    // Runs the work on a thread while the window handles its events.
    void WhileServing(const std::function<void()>& work) {
        std::atomic<bool> done = false;
        std::thread worker([&] {
            work();
            done = true;
        });
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.join();
    }
    static void StartPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

private:
    struct TFolder {
        explicit TFolder(const std::string& path) : FPath(path + "/"), FExePath(FPath) {}
        const std::string& Path() const { return FPath; }
        std::string FPath;
        ScopedExePath FExePath;
    };
    QTemporaryDir FTemp;
    TFolder FFolder;
    const ScopedPushPort FAnyFreePort{0};
    std::unique_ptr<TFormMain> FWindow;
};

// "<what> stored|dropped <ms>".
void PrintOutcome(const char* what, bool stored, double ms) {
    std::printf("%s %s %.1f\n", what, stored ? "stored" : "dropped", ms);
}

long PeakSince(long before) {
    return ResidentKiB("VmHWM:") - before;
}

// The teacher pushes the file; prints its outcome and time and the peak growth of the resident
// set since before, and ends the process.
[[noreturn]] void PushAndEnd(TClientRun& run, const char* name, const std::string& bytes,
                             long before) {
    const Clock::time_point start = Clock::now();
    bool stored = false;
    run.WhileServing([&] {
        TPeer teacher(kTeacher, run.PushPort());
        stored = TPusher(teacher, run.PushIdLength()).Push(name, bytes);
    });
    const double ms = MsSince(start);
    const long peak = PeakSince(before);
    PrintOutcome("push", stored && run.File(name) == bytes, ms);
    std::printf("peak %ld\n", peak);
    std::fflush(stdout);
    ::_exit(0); // closing the window would write its settings
}

// Four hosts each leave 32 MiB and 1 KiB of a push unfinished, then the student downloads
// "train.db" on channel 0 and the teacher pushes 3,000 bytes.
int RunHoard() {
    TClientRun run;
    TListener server;
    TSocketFileReceiverNew& channel = *run.Window().FDownloaders[0];
    QPushButton button;
    channel.FStudentNo = kStudentNo;
    channel.FButton = &button;
    channel.FLog = run.Window().Memo1;
    channel.Connect("127.0.0.1", server.Port());
    auto download = std::make_unique<TPeer>(server.Accept());
    while (!channel.FClientSocket->Active())
        QApplication::processEvents(QEventLoop::AllEvents, 5);

    std::vector<std::string> hoards; // made before the peak is measured: they are not ours
    for (int host = 0; host < kHoarders; ++host)
        hoards.push_back(FileOf(kHoardBytes, 100 + static_cast<unsigned>(host)));
    const std::string problems = FileOf(kDownloadBytes, 1);
    const std::string handout = FileOf(kTeacherPushBytes, 2);
    const long before = ResidentKiB();
    TClientRun::StartPeak();
    std::vector<std::unique_ptr<TPeer>> hoarders;
    const Clock::time_point hoardStart = Clock::now();
    run.WhileServing([&] {
        std::vector<std::thread> threads;
        for (int host = 0; host < kHoarders; ++host) {
            hoarders.push_back(
                std::make_unique<TPeer>("127.0.0." + std::to_string(11 + host), run.PushPort()));
            threads.emplace_back([&, peer = hoarders.back().get(), host] {
                TPusher pusher(*peer, run.PushIdLength());
                pusher.Offer("hoard.bin", 2 * kHoardBytes, 0);
                pusher.Blocks(hoards[static_cast<std::size_t>(host)], false);
                peer->Send("x"); // the drip: a byte that is no message
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    });
    std::printf("hoard %.1f\n", MsSince(hoardStart) / 1000);

    Clock::time_point start = Clock::now();
    bool stored = false;
    channel.StartDownload();
    run.WhileServing([&] {
        TPusher pusher(*download, kStudentNo.size());
        stored = download->Take(2 + kStudentNo.size()) == "18" + kStudentNo &&
                 pusher.Push("train.db", problems);
    });
    PrintOutcome("download", stored && run.File("train.db") == problems, MsSince(start));

    PushAndEnd(run, "handout.pdf", handout, before);
}

// The teacher pushes a 65 MiB file (a recorded lesson).
int RunLarge() {
    TClientRun run;
    const std::string lesson = FileOf(kLargeBytes, 3);
    const long before = ResidentKiB();
    TClientRun::StartPeak();
    PushAndEnd(run, "lesson.mp4", lesson, before);
}

// The floor of the 65 MiB push: a blocking loop that takes each message in one read, writes each
// block to a temporary file, puts it on the disk and in place, and replies as the receiver does.
int RunLargeFloor() {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/";
    const std::string id = "127.0.0.1";
    TListener listener;

    const std::string lesson = FileOf(kLargeBytes, 3);
    const long before = ResidentKiB();
    TClientRun::StartPeak();
    const Clock::time_point start = Clock::now();
    bool stored = false;
    std::thread server([&] {
        const int fd = listener.Accept();
        char buffer[TransferBlockBytes];
        int file = -1;
        std::string name;
        bool expectingBlock = false;
        std::size_t bytes = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            const std::string message(buffer, static_cast<std::size_t>(n));
            std::string reply;
            if (expectingBlock) {
                expectingBlock = false;
                ::write(file, buffer, static_cast<std::size_t>(n));
                bytes += static_cast<std::size_t>(n);
                reply = n == TransferBlockBytes && bytes < kLargeBytes ? "04" : "09";
                if (reply == "09") {
                    ::fdatasync(file);
                    ::rename((path + "~part").c_str(), (path + name).c_str());
                    ::close(file);
                }
            } else if (message.compare(0, 2, "01") == 0) {
                name = message.substr(2);
                file = ::open((path + "~part").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                reply = "03";
            } else if (message.compare(0, 2, "00") == 0) {
                reply = "04";
            } else if (message == "04") {
                expectingBlock = true;
                reply = "05";
            }
            const std::string sent = reply + id;
            ::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    });
    {
        TPeer teacher(kTeacher, listener.Port());
        stored = TPusher(teacher, id.size()).Push("lesson.mp4", lesson);
    }
    server.join();
    const double ms = MsSince(start);
    const long peak = PeakSince(before);
    PrintOutcome("push", stored && ReadFile(path + "lesson.mp4") == lesson, ms);
    std::printf("peak %ld\n", peak);
    std::fflush(stdout);
    ::_exit(0);
}

// Eight hosts hold eight connections each, drip a byte every 50 s and take a place again 100 ms
// after losing one; the teacher pushes 3,000 bytes every 10 s.
int RunPlaces() {
    TClientRun run;
    const long before = ResidentKiB();
    TClientRun::StartPeak();
    std::atomic<bool> stop = false;
    std::atomic<int> connections = 0;
    std::vector<std::thread> holders;
    for (int host = 0; host < kPlaceHosts; ++host) {
        for (int place = 0; place < kPlacesPerHost; ++place) {
            holders.emplace_back([&, host] {
                const std::string from = "127.0.0." + std::to_string(21 + host);
                while (!stop) {
                    TPeer peer(from, run.PushPort());
                    ++connections;
                    Clock::time_point lastDrip = Clock::now();
                    while (!stop && !peer.ClosedWithin(100)) {
                        if (Clock::now() - lastDrip >= kDripEvery) {
                            peer.Send("x");
                            lastDrip = Clock::now();
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
    }
    std::vector<double> pushes; // ms, or -1 when the push did not complete
    run.WhileServing([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // every place taken
        const std::string handout = FileOf(kTeacherPushBytes, 4);
        for (int push = 0; push < kTeacherPushes; ++push) {
            const Clock::time_point start = Clock::now();
            TPeer teacher(kTeacher, run.PushPort());
            const bool stored = TPusher(teacher, run.PushIdLength()).Push("handout.pdf", handout);
            pushes.push_back(stored ? MsSince(start) : -1);
            std::this_thread::sleep_until(start + kTeacherEvery);
        }
        stop = true;
    });
    for (std::thread& holder : holders)
        holder.join();
    for (const double ms : pushes)
        std::printf("push %s %.1f\n", ms >= 0 ? "stored" : "dropped", std::max(ms, 0.0));
    std::printf("connections %d\n", connections.load());
    std::printf("peak %ld\n", PeakSince(before));
    std::fflush(stdout);
    ::_exit(0);
}

// What a case's runs gave for one of its lines: how often each outcome came, and the figures.
struct TFigures {
    std::map<std::string, int> Outcomes; // "stored" and "dropped"
    std::vector<double> Values;          // of the stored ones, for an outcome line
};

// Runs the case in fresh processes and prints, for each of its lines, the outcomes and the
// spread of the figures.
std::map<std::string, TFigures> Report(const std::string& exe, const char* name, int rounds) {
    std::map<std::string, TFigures> figures;
    std::vector<std::string> order;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& line : WordsOfLines(RunChild({exe, name}))) {
            const std::string& what = line[0];
            if (!figures.contains(what))
                order.push_back(what);
            TFigures& these = figures[what];
            const bool outcome = line.size() == 3; // "<what> stored|dropped <ms>"
            if (outcome)
                ++these.Outcomes[line[1]];
            if (!outcome || line[1] == "stored")
                these.Values.push_back(std::atof(line.back().c_str()));
        }
    }
    std::printf("%s, %d run(s)\n", name, rounds);
    for (const std::string& what : order) {
        const TFigures& these = figures[what];
        std::string counts;
        for (const auto& [outcome, count] : these.Outcomes)
            counts += " " + outcome + " " + std::to_string(count);
        if (these.Values.empty()) {
            std::printf("  %-12s%s\n", what.c_str(), counts.c_str());
            continue;
        }
        const TSpread spread = Spread(these.Values);
        std::printf("  %-12s%s  min %.1f / median %.1f / max %.1f\n", what.c_str(), counts.c_str(),
                    spread.Min, spread.Median, spread.Max);
    }
    std::fflush(stdout);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2) {
        const std::string name = argv[1];
        if (name == "large" || name == "large-floor")
            PinToOneProcessor();
        QApplication application(argc, argv);
        if (name == "hoard")
            return RunHoard();
        if (name == "large")
            return RunLarge();
        if (name == "large-floor")
            return RunLargeFloor();
        if (name == "places")
            return RunPlaces();
        std::fprintf(stderr, "%s: no case %s\n", argv[0], argv[1]);
        return 2;
    }
    // The children end without cleaning up: what they leave goes with this folder.
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    const std::string exe = ThisProgram();
    std::printf("file receivers of the main window, each case in fresh processes; hoard: s to "
                "fill, times: ms, stored ones only; peak: growth of the resident set, KiB\n");
    for (const char* name : {"hoard", "large", "large-floor"})
        Report(exe, name, kRounds);
    const TFigures pushes = Report(exe, "places", 1)["push"];
    const bool met = pushes.Outcomes.size() == 1 && pushes.Outcomes.contains("stored") &&
                     Spread(pushes.Values).Max < kGoalMs;
    std::printf("goal for places (every push stored, each within %.0f ms): %s\n", kGoalMs,
                met ? "met" : "not met");
    return 0;
}
