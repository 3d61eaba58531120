// Helpers the benchmarks share: running one child and reading what it prints, the process's
// resident memory, and min/median/max of a series.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs the program with the arguments in a fresh process and returns what it printed; the
// benchmark stops with a message when the child fails.
std::string RunChild(const std::vector<std::string>& argv);

// What a child printed, and how it ended (the status waitpid gives).
struct TChildEnd {
    std::string Output;
    int Status;
};
// As RunChild, but a child that fails or crashes is reported, not raised.
TChildEnd RunChildToEnd(const std::vector<std::string>& argv);
// Whether the child ended by returning 0.
bool EndedWell(int status);
// "exit 3", "signal 11 (Segmentation fault)".
std::string DescribeEnd(int status);

// Starts the program with the arguments in a process beside this one, writing where this one
// writes; its process id. Throws when it cannot be started.
pid_t StartChild(const std::vector<std::string>& argv);

// The path of the running program, to start it again in another mode.
std::string ThisProgram();

// A child's output as lines of words (split at blanks); empty lines left out.
std::vector<std::vector<std::string>> WordsOfLines(const std::string& output);

// Pins the whole process, every thread of it, to the processor, or to the last one it may run on
// when none is named (-1); the processor it runs on. Unpinned, wake-ups across processors hide
// what each side of an exchange costs. The benchmark stops with a message when it cannot.
int PinToOneProcessor(int processor = -1);

// This process's resident set ("VmRSS") or its peak ("VmHWM") in KiB.
long ResidentKiB(const char* field = "VmRSS:");

struct TSpread {
    double Min, Median, Max;
};
TSpread Spread(std::vector<double> values);
