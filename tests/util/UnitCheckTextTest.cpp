/*
 * Tests the short-answer helpers, the check-result formatter and the local address list. Judge and
 * choice answers are classified, then turned into a small script that overwrites a file. Check
 * codes are mapped to texts, and payloads of records separated by ';' are formatted whole or
 * within a byte bound. GetLocalIPList is compared with what Qt reports, in some tests from a
 * forked child inside private namespaces so that the host name, the host table or the network
 * interfaces can be changed without touching the machine.
 */
#include "UnitCheckText.h"
#include "TestSupport.h"

#include <QNetworkInterface>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A judge answer is a single character from the accepted set, so empty, doubled or space-led
// strings fail. A choice answer passes even when empty and in lower case, but 'AG' fails, so not
// every letter is accepted.
TEST(ShortAnswers, RecogniseJudgementsAndChoices) {
    for (const char* yes : {"T", "y", "0", "n", "1", "F", "f"})
        EXPECT_TRUE(IsJudgeAnswer(yes)) << yes;
    for (const char* no : {"TT", "x", "2", "", " T"})
        EXPECT_FALSE(IsJudgeAnswer(no)) << no;
    for (const char* yes : {"ABCD", "fa", ""})
        EXPECT_TRUE(IsChoiceAnswer(yes)) << yes;
    for (const char* no : {"AG", "A B", "1"})
        EXPECT_FALSE(IsChoiceAnswer(no)) << no;
}

TEST(ShortAnswers, JudgeScriptIsTwentySevenBytes) {
    ProgramFolder folder;
    // The file starts longer than any script, so an exact match below shows the script replaces
    // the old content with no tail left over.
    folder.Write("temp.m", "something longer that must go away");
    AnsiString script;
    MakeJudgeAnswerScript("T", folder.File("temp.m"), script);
    EXPECT_EQ(script, "function r=myfun\r\n r='1';\r\n");
    EXPECT_EQ(folder.Read("temp.m"), script);
    // 'function r=myfun' is 16 bytes and its CRLF 2, then ' r='1';' is 7 and its CRLF 2: 16 + 2 +
    // 7 + 2 = 27.
    EXPECT_EQ(script.size(), 27u);
    // Each of these writes '0' where 'T' wrote '1', including 'N', which is not in the list
    // IsJudgeAnswer accepts.
    for (const char* no : {"N", "F", "0"}) {
        MakeJudgeAnswerScript(no, folder.File("temp.m"), script);
        EXPECT_EQ(script, "function r=myfun\r\n r='0';\r\n") << no;
    }
}

TEST(ShortAnswers, ChoiceScriptHoldsTheAnswer) {
    ProgramFolder folder;
    AnsiString script;
    // The choice letters go into the script unchanged, between the quotes.
    MakeChoiceAnswerScript("ABD", folder.File("temp.m"), script);
    EXPECT_EQ(script, "function r=myfun\r\n r='ABD';\r\n");
    EXPECT_EQ(folder.Read("temp.m"), script);
}

TEST(CheckResults, TokensGiveTheirTexts) {
    EXPECT_EQ(CheckCodeToText("0"), "运行出错！");
    EXPECT_EQ(CheckCodeToText("+"), "运行结果正确！");
    // A number before the '+' does not change the text, so '2009+' reads the same as '+'.
    EXPECT_EQ(CheckCodeToText("2009+"), "运行结果正确！");
    EXPECT_EQ(CheckCodeToText("20000"), "运行出错！");
    // The fourth digit picks the kind of mismatch and the fifth the return argument: 20064 gives
    // argument 4 with the double-array error text, 20011 argument 1 with the sym-array size text.
    EXPECT_EQ(CheckCodeToText("20064"), "第4个返回参数double型数组, 与标准解答之间误差较大");
    EXPECT_EQ(CheckCodeToText("20011"), "第1个返回参数sym型数组, 与标准解答维数不一致");
    EXPECT_EQ(CheckCodeToText("20042"),
              "第2个返回参数char型数组, 与标准解答维数相同，但字符串不完全相同");
    // An unknown fourth digit leaves only the argument prefix. Six digits, an empty token and a
    // non-digit token all end up as the prefix around their last character, or around nothing.
    EXPECT_EQ(CheckCodeToText("20073"), "第3个");
    EXPECT_EQ(CheckCodeToText("020011"), "第1个") << "a leading zero is another code";
    EXPECT_EQ(CheckCodeToText(""), "第个");
    EXPECT_EQ(CheckCodeToText("x"), "第x个");
}

TEST(CheckResults, TheWorkedExample) {
    // Each record is a problem number and a space-separated code list on either side of ','. Each
    // code's text goes on its own line under the problem header, and lines are joined with CRLF
    // with none at the end.
    EXPECT_EQ(FormatCheckResults("1,+;2,20011 20052;3,0"),
              "第1题:\r\n运行结果正确！\r\n"
              "第2题:\r\n第1个返回参数sym型数组, 与标准解答维数不一致\r\n"
              "第2个返回参数double型数组, 与标准解答维数不一致\r\n"
              "第3题:\r\n运行出错！");
}

TEST(CheckResults, MalformedPayloadsStillGiveText) {
    EXPECT_EQ(FormatProblemCheckResult("5,+"), "第5题:\r\n运行结果正确！");
    EXPECT_EQ(FormatProblemCheckResult("5,"), "第5题:\r\n第个");
    EXPECT_EQ(FormatProblemCheckResult("+"), "第题:\r\n运行结果正确！");
    EXPECT_EQ(FormatCheckResults(""), "第题:\r\n第个");
    EXPECT_EQ(FormatCheckResults("1,+;"), "第1题:\r\n运行结果正确！\r\n第题:\r\n第个");
    // Spaces are not trimmed: the header keeps '1 ', and the space before '+' gives an empty code,
    // which formats as the bare prefix ahead of the correct text.
    EXPECT_EQ(FormatCheckResults(" 1 , +  ; 2,0"),
              "第1 题:\r\n第个\r\n运行结果正确！\r\n第2题:\r\n运行出错！");
}

// Past the bound only its first byte is built, however long a record or its number is.
TEST(CheckResults, ABoundEndsTheTextOneBytePastIt) {
    // A thousand codes in one record make a single record far longer than the bound, so the cut
    // must fall inside a record.
    AnsiString manyTokens = "1,";
    for (int i = 0; i < 1000; ++i)
        manyTokens += "2001 ";
    // The last case has a 1000-digit problem number, so the bound falls inside the header itself.
    const struct {
        AnsiString Payload;
        size_t Bound;
    } cases[] = {
        {"1,+;2,20011 20052;3,0", 0},       {"1,+;2,20011 20052;3,0", 30},
        {"1,+;2,20011 20052;3,0", 1000},    {manyTokens, 100},
        {AnsiString(1000, '7') + ",+", 10},
    };
    // Each case compares the bounded text with the unbounded text cut at Bound + 1 bytes: a bound
    // of 0 gives one byte, and a bound past the end gives the whole text.
    for (const auto& sample : cases) {
        const AnsiString whole = FormatCheckResults(sample.Payload);
        EXPECT_EQ(FormatCheckResults(sample.Payload, sample.Bound),
                  whole.substr(0, sample.Bound + 1))
            << sample.Payload.substr(0, 30) << " within " << sample.Bound;
    }
}

TEST(LocalAddresses, AreDottedIPv4) {
    const auto list = GetLocalIPList();
    // Checks only the dotted four-part shape; the range of each part is not checked.
    const QRegularExpression dotted(QStringLiteral(R"(^\d{1,3}(\.\d{1,3}){3}$)"));
    for (const auto& address : *list)
        EXPECT_TRUE(dotted.match(QString::fromStdString(address)).hasMatch()) << address;
}

// Runs GetLocalIPList in a child process with namespaces of its own, set up by setUp; nullopt
// where the system allows no such namespaces.
std::optional<std::vector<AnsiString>> LocalIPListIsolated(int namespaces,
                                                           const std::function<bool()>& setUp) {
    // The child writes its addresses into this pipe one per line, and the parent reads them back.
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Exit code 2 means the namespaces or the setup were refused. The parent turns it into
        // nullopt, so the caller skips instead of failing.
        if (unshare(namespaces) != 0 || !setUp())
            _exit(2);
        AnsiString lines;
        const auto list = GetLocalIPList();
        for (const auto& address : *list)
            lines += address + "\n";
        const bool sent =
            write(channel[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
        _exit(sent ? 0 : 1);
    }
    // The parent's copy of the write end must be closed, or read would never see end of file after
    // the child exits.
    close(channel[1]);
    AnsiString received;
    char buffer[256];
    // Reading before waitpid keeps a child with a full pipe from blocking while the parent waits
    // for it. A failed fork leaves child negative and skips the loop.
    for (ssize_t got; child > 0 && (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    // A failed fork or wait, or the child's refusal code, gives nullopt; any other exit is checked
    // on the next line.
    if (child < 0 || waitpid(child, &status, 0) != child ||
        (WIFEXITED(status) && WEXITSTATUS(status) == 2))
        return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    std::vector<AnsiString> addresses;
    // Only text followed by a newline becomes an entry, so a cut-off last line is dropped.
    for (size_t start = 0, end; (end = received.find('\n', start)) != AnsiString::npos;
         start = end + 1)
        addresses.push_back(received.substr(start, end - start));
    return addresses;
}

// What Qt reads from the interfaces: IPv4 addresses of those that are up, by interface index,
// loopback only when there is no other.
std::vector<AnsiString> UpInterfaceAddressesByQt() {
    auto interfaces = QNetworkInterface::allInterfaces();
    // A stable sort keeps Qt's order among equal indexes, so the list order is fixed for the
    // comparison.
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const auto& a, const auto& b) { return a.index() < b.index(); });
    std::vector<AnsiString> others, loopback;
    for (const auto& interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        auto& list = interface.flags().testFlag(QNetworkInterface::IsLoopBack) ? loopback : others;
        for (const auto& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                list.push_back(entry.ip().toString().toStdString());
    }
    // Loopback addresses count only when no other up interface has an IPv4 address.
    return others.empty() ? loopback : others;
}

TEST(LocalAddresses, AreTheUpInterfacesNotWhatTheHostTableSaysOfTheHostName) {
    ProgramFolder folder;
    const AnsiString name = "pellucan-student";
    // The host table of a stock Debian machine: the host name on a loopback address.
    folder.Write("hosts", "127.0.0.1 localhost\n127.0.1.1 " + name + "\n");
    // New mount and UTS namespaces let the child set its host name and cover /etc/hosts with the
    // test table without changing the machine.
    const auto addresses = LocalIPListIsolated(CLONE_NEWNS | CLONE_NEWUTS, [&] {
        // Marking every mount private first keeps the bind mount below from spreading to the
        // parent's namespace.
        return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               sethostname(name.data(), name.size()) == 0 &&
               mount(folder.File("hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    });
    if (!addresses)
        GTEST_SKIP() << "no private namespaces here";
    // Matching Qt's interface view shows the loopback address that the table gives the host name
    // is not what gets reported.
    EXPECT_EQ(*addresses, UpInterfaceAddressesByQt());
}

TEST(LocalAddresses, LoopbackOnlyWhenNoOtherInterfaceIsUp) {
    // A new network namespace has the loopback interface alone; it is brought up.
    const auto addresses = LocalIPListIsolated(CLONE_NEWNET, [] {
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        // Zero-initialised, so the name stays terminated after the copy and the unused fields are
        // clear.
        ifreq request{};
        std::strcpy(request.ifr_name, "lo");
        const bool up = probe >= 0 && ioctl(probe, SIOCGIFFLAGS, &request) == 0 &&
                        (request.ifr_flags |= IFF_UP, ioctl(probe, SIOCSIFFLAGS, &request) == 0);
        close(probe);
        return up;
    });
    if (!addresses)
        GTEST_SKIP() << "no private network namespace here";
    // With only the loopback interface up, its address is the whole list.
    EXPECT_EQ(*addresses, (std::vector<AnsiString>{"127.0.0.1"}));
}

} // namespace
