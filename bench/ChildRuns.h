// Helpers the benchmarks share: running one child and reading what it prints, the process's
// resident memory, and min/median/max of a series.
#pragma once

#include <string>
#include <vector>

// Runs the program with the arguments in a fresh process and returns what it printed; the
// benchmark stops with a message when the child fails.
std::string RunChild(const std::vector<std::string>& argv);

// The path of the running program, to start it again in another mode.
std::string ThisProgram();

// A child's output as lines of words (split at blanks); empty lines left out.
std::vector<std::vector<std::string>> WordsOfLines(const std::string& output);

// This process's resident set ("VmRSS") or its peak ("VmHWM") in KiB.
long ResidentKiB(const char* field = "VmRSS:");

struct TSpread {
    double Min, Median, Max;
};
TSpread Spread(std::vector<double> values);
