/*
 * Turns the program's arguments into a TCommandLine: what to do, an absolute path to open, and
 * messages for what was not used. ParseCommandLine goes over the arguments twice, first for help
 * and version, then for options and the path, which it resolves against a folder such as
 * StartingFolder returns. Arguments quoted in messages pass through TerminalSafe, so control bytes
 * in them do not act on the terminal.
 */
#include "CommandLine.h"

#include <unistd.h>

#include <QByteArray>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "FileUri.h"
#include "version.h"

namespace {

std::string Escaped(unsigned char c) {
    // Four characters, as in "\x1B", and the closing NUL fill the five bytes exactly.
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", c);
    return text;
}

std::string Message(const std::string& arg, const char* why) {
    return "zorvi: " + TerminalSafe(arg) + ": " + why;
}

// "file:" and a slash, in any case; "file:x" is a name in the working folder like any other.
bool IsFileUri(const std::string& arg) {
    // The length test comes first, so that arg[5] and the five letters compared below exist.
    if (arg.size() < 6 || arg[5] != '/') return false;
    for (size_t i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(arg[i])) != "file:"[i]) return false;
    return true;
}

}  // namespace

std::string TerminalSafe(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) {
            // A C1 control in UTF-8 is C2 followed by 80 to 9F: C2 9B comes out as "\xC2\x9B",
            // while C2 A0, a printable character, is copied unchanged.
            out += Escaped(c);
        } else if (c == 0xC2 && i + 1 < bytes.size() &&
                   static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
            out += Escaped(c) + Escaped(static_cast<unsigned char>(bytes[i + 1]));
            // The second byte is already written; without this step it would be output again.
            ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

std::string StartingFolder() {
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        // Only a buffer that is too short is worth another try. The size doubles from 4096, and
        // the last attempt is made with 2 MiB.
        if (errno != ERANGE || folder.size() > (1u << 20)) return {};
        folder.resize(folder.size() * 2);
    }
    // Cuts the buffer down to the path, which getcwd ends with a NUL.
    folder.resize(folder.find('\0'));
    // Linux marks a working folder that is no longer reachable this way.
    if (folder.empty() || folder[0] != '/') return {};
    return folder;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args,
                              const std::string& workingFolder) {
    TCommandLine line;
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            line.action = TCommandLine::TAction::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = TCommandLine::TAction::Version;
            return line;
        }
    }
    bool options = true;
    bool seenPath = false;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is not an option and goes on as a relative path, as does anything after "--".
        if (options && arg.size() > 1 && arg[0] == '-') {
            line.action = TCommandLine::TAction::Refuse;
            line.messages.push_back(
                Message(arg, "不明なオプションです (zorvi --help で使い方を表示)"));
            return line;
        }
        if (seenPath) {
            line.messages.push_back(Message(arg, "開くのは最初のパスだけです"));
            continue;
        }
        // Set before the argument is checked: when the first path turns out unusable, a later one
        // does not take its place.
        seenPath = true;
        std::string path;
        if (IsFileUri(arg)) {
            if (!LocalPathOfUri(QByteArray::fromStdString(arg), path)) {
                line.messages.push_back(
                    Message(arg, "ローカルのファイルを指す URI ではありません"));
                continue;
            }
        } else if (arg.empty()) {
            line.messages.push_back(Message(arg, "ファイルもフォルダもありません"));
            continue;
        } else if (arg[0] == '/') {
            path = arg;
        } else if (workingFolder.empty()) {
            line.messages.push_back(
                Message(arg, "作業フォルダがわからないため、相対パスを開けません"));
            continue;
        } else {
            // The root already ends in a slash: "/" and "a" give "/a", "/home" and "a" give
            // "/home/a".
            path = workingFolder + (workingFolder.back() == '/' ? "" : "/") + arg;
        }
        line.path = path;
    }
    return line;
}

std::string UsageText() {
    return "使い方: zorvi [オプション] [パス]\n"
           "\n"
           "ﾋﾞｯﾄﾏｯﾌﾟ一覧表示。パスがフォルダならその一覧を、画像ファイルならそのフォルダを開いて\n"
           "その画像を表示します。パスは作業フォルダからの相対パス、絶対パス、または file:// "
           "URI。\n"
           "\n"
           "  -h, --help     この説明を表示して終了する\n"
           "      --version  版を表示して終了する\n";
}

std::string VersionText() {
    return std::string("Zorvi ") + ZORVI_VERSION + "\n";
}
