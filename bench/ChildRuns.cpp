// Running benchmark children and summing up their figures.
#include "ChildRuns.h"

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

std::vector<char*> ExecArguments(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

} // namespace

std::string RunChild(const std::vector<std::string>& argv) {
    TChildEnd end = RunChildToEnd(argv);
    if (!EndedWell(end.Status))
        throw std::runtime_error("child " + argv.front() + " " + argv.back() + " failed");
    return std::move(end.Output);
}

TChildEnd RunChildToEnd(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> args = ExecArguments(argv);
        ::execv(args[0], args.data());
        std::fprintf(stderr, "exec %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    TChildEnd end{{}, 0};
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        end.Output.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    ::waitpid(child, &end.Status, 0);
    return end;
}

bool EndedWell(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string DescribeEnd(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) +
               ")";
    return "status " + std::to_string(status);
}

pid_t StartChild(const std::vector<std::string>& argv) {
    std::vector<char*> args = ExecArguments(argv);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0)
        throw std::runtime_error("start " + argv.front() + ": " + std::strerror(error));
    return child;
}

std::string ThisProgram() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
}

std::vector<std::vector<std::string>> WordsOfLines(const std::string& output) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream text(output);
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream words(line);
        std::vector<std::string> split{std::istream_iterator<std::string>(words), {}};
        if (!split.empty())
            lines.push_back(split);
    }
    return lines;
}

int PinToOneProcessor(int processor) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        std::perror("sched_getaffinity");
        std::exit(1);
    }
    if (processor < 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed))
                processor = i;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (processor < 0 || ::sched_setaffinity(0, sizeof one, &one) != 0) {
        std::fprintf(stderr, "pin to processor %d: %s\n", processor, std::strerror(errno));
        std::exit(1);
    }
    return processor;
}

long ResidentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length);
    return -1;
}

TSpread Spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}
