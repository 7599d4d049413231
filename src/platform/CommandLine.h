#pragma once

#include <string>
#include <vector>

// What the command line asks for: `zorvi [--help | --version] [PATH]`. Arguments are bytes as the
// kernel gave them; PATH is a plain path, relative to the working folder or absolute, or a file://
// URI.
struct TCommandLine {
    enum class TAction { Start, Help, Version, Refuse };
    TAction action = TAction::Start;
    // The folder or file to open, absolute; "" for none.
    std::string path;
    // Lines for standard error (arguments that are not used, and why).
    std::vector<std::string> messages;
};

// --help and --version win over everything else before "--", so that they answer before the
// toolkit starts (they need no display). workingFolder resolves a relative path.
TCommandLine ParseCommandLine(const std::vector<std::string>& args,
                              const std::string& workingFolder);

// The working folder the program started in, "" when it cannot be told (removed meanwhile):
// a relative path is then not guessed at.
std::string StartingFolder();

std::string UsageText();
std::string VersionText();

// A path or argument as it may be written to a terminal: control characters (C0, DEL and the
// UTF-8 forms of C1) escaped as \xNN, every other byte as it is.
std::string TerminalSafe(const std::string& bytes);
