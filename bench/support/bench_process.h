// Running a command as a benchmark measures it (wall-clock and CPU time and peak memory) or takes its output.
#pragma once

#include <string>
#include <vector>

struct CRunCost {
    double dWall = 0;  // seconds
    double dCpu = 0;   // user + system seconds
    long lPeakKiB = 0; // peak resident set
};

// Runs the command (found on PATH) with stdout and stderr discarded; exits when it fails.
CRunCost Run(const std::vector<std::string> &args);

// Runs the command (found on PATH) and returns its standard output, stderr
// discarded; exits when it fails.
std::string RunOutput(const std::vector<std::string> &args);
