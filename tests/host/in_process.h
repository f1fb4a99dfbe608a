// The host program run inside the test process, and small helpers the host's
// tests share.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/run.h"

struct InProcessRun {
    int code = -1;
    std::string out, err;
};

// Runs evkhost's main with the arguments (the program name first).
inline InProcessRun RunHostMain(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::ostringstream out, err;
    const int code = evkhost::HostMain(int(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}
