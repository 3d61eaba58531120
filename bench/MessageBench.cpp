// Times one server message of 16 MiB on the main connection, from the read event that takes it
// whole to the main window painted again, and the resident memory it adds at its peak. Each
// kind of message runs in fresh processes; the goal is under 1 s and under 100 MiB each.
#include "ChildRuns.h"

#include "AnsiString.h"
#include "Sockets.h"
#include "UnitMain.h"
#include "UnitSocketClient.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMessageSize = 16 * 1024 * 1024;
constexpr int kRounds = 3;
constexpr double kGoalMs = 1000;
constexpr long kGoalKib = 100 * 1024;

using Clock = std::chrono::steady_clock;

// The code followed by the unit repeated up to 16 MiB in all.
AnsiString Repeated(const AnsiString& code, const AnsiString& unit) {
    AnsiString message = code;
    message.reserve(kMessageSize);
    while (message.size() + unit.size() <= kMessageSize)
        message += unit;
    return message;
}

// The code followed by numbered lines "n=value" up to 16 MiB in all.
AnsiString Numbered(const AnsiString& code, const AnsiString& value) {
    AnsiString message = code;
    message.reserve(kMessageSize);
    for (int n = 1;; ++n) {
        const AnsiString line = IntToStr(n) + "=" + value + "\r\n";
        if (message.size() + line.size() > kMessageSize)
            return message;
        message += line;
    }
}

struct TCase {
    const char* Name;
    AnsiString (*Build)();
};

const TCase kCases[] = {
    {"08-one-line", [] { return Repeated("08", "服务端消息"); }},
    {"08-short-lines", [] { return Repeated("08", "第一题请注意边界条件, see the notes\r\n"); }},
    {"26-broadcast-one-line", [] { return "261" + Repeated("", "x").substr(1); }},
    {"29-separators", [] { return Repeated("29", ";"); }},
    {"29-records", [] { return Repeated("29", "12,20011 20021 2009+ 0;"); }},
    {"29-one-record", [] { return Repeated("29", "2001 "); }},
    {"17-empty-lines", [] { return Repeated("17", "\n"); }},
    {"17-problem-list", [] { return Numbered("17", "k"); }},
    {"24-problem-types", [] { return Numbered("24", "0"); }},
    {"12-scores", [] { return Numbered("12", "10"); }},
    // A first port that is a number: anything else ends in the error box, which waits.
    {"22-separators", [] { return Repeated("222030", "+"); }},
    {"22-client-index", [] { return Repeated("222030+2031+2032+", "7"); }},
};

// Sends the message in one go to the first connection once asked to.
class TMessageSender {
public:
    TMessageSender() {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FListen, 4);
        socklen_t length = sizeof address;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    ~TMessageSender() {
        if (FThread.joinable())
            FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    void Send(const AnsiString& message) {
        FThread = std::thread([this, &message] {
            const int fd = ::accept(FListen, nullptr, nullptr);
            size_t sent = 0;
            while (sent < message.size()) {
                const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, 0);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            // Held open until the client has taken everything; closing is not part of it.
            char byte;
            ::recv(fd, &byte, 1, 0);
            ::close(fd);
        });
    }

private:
    int FListen = -1;
    int FPort = 0;
    std::thread FThread;
};

// Runs one case in this process and prints milliseconds and the peak growth of the resident
// set in KiB.
int RunCase(const TCase& sample) {
    const ScopedPushPort anyFreePort(0);
    TFormMain window;
    window.show();
    while (!window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    TSClient& client = *window.FClient;
    // Bound as the attendance report binds them.
    client.FProblemBox = window.EditOrder;
    client.FOnClientIndex = [&window] { window.ShowClientIndex(); };

    const AnsiString message = sample.Build();
    TMessageSender sender;
    sender.Send(message);
    if (!client.ConnectServer("127.0.0.1", sender.Port(), true))
        QApplication::processEvents();

    // The bytes are gathered until all are in, so that one read event takes the whole message,
    // as it does when the window was busy while they arrived.
    double ms = -1;
    const auto handle = client.FSocket->OnRead;
    client.FSocket->OnRead = [&](TCustomWinSocket& socket) {
        if (ms >= 0 || static_cast<size_t>(socket.ReceiveLength()) < message.size())
            return;
        const Clock::time_point start = Clock::now();
        handle(socket);
        QApplication::processEvents();
        window.repaint();
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const long before = ResidentKiB();
    while (ms < 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%.1f %ld\n", ms, ResidentKiB("VmHWM:") - before);
    std::fflush(stdout);
    // Closing the window would write its settings beside the benchmark.
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2) {
        QApplication application(argc, argv);
        for (const TCase& sample : kCases)
            if (sample.Name == std::string(argv[1]))
                return RunCase(sample);
        std::fprintf(stderr, "%s: no case %s\n", argv[0], argv[1]);
        return 2;
    }
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    const std::string exe = ThisProgram();
    std::printf("one 16 MiB message on the main connection, taken in one read, %d fresh processes "
                "each\n%-24s %28s %30s\n",
                kRounds, "message", "ms: min / median / max", "peak extra KiB: min/med/max");
    bool met = true;
    for (const TCase& sample : kCases) {
        std::vector<double> ms, kib;
        try {
            for (int round = 0; round < kRounds; ++round) {
                double m = 0, k = 0;
                std::sscanf(RunChild({exe, sample.Name}).c_str(), "%lf %lf", &m, &k);
                ms.push_back(m);
                kib.push_back(k);
            }
        } catch (const std::exception& error) {
            std::printf("%-24s failed: %s\n", sample.Name, error.what());
            met = false;
            continue;
        }
        const TSpread t = Spread(ms), m = Spread(kib);
        const bool ok = t.Max < kGoalMs && m.Max < kGoalKib;
        met = met && ok;
        std::printf("%-24s %8.0f %8.0f %8.0f   %9.0f %9.0f %9.0f  %s\n", sample.Name, t.Min,
                    t.Median, t.Max, m.Min, m.Median, m.Max, ok ? "ok" : "OVER GOAL");
        std::fflush(stdout);
    }
    std::printf("goal (under %.0f ms and %ld KiB for every message): %s\n", kGoalMs, kGoalKib,
                met ? "met" : "not met");
    return 0;
}
