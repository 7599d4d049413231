#include <cstdio>
#include <string>
#include <vector>

#include "browser/TForm1.h"
#include "graphics/Exception.h"
#include "platform/CommandLine.h"
#include "platform/TApplication.h"

namespace {

// The arguments as the kernel gave them: names are bytes, never decoded.
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void Print(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
    // Help and version answer before the toolkit starts: they need no display.
    const TCommandLine early = ParseCommandLine(Arguments(argc, argv), std::string());
    if (early.action == TCommandLine::TAction::Help) {
        Print(stdout, UsageText());
        return 0;
    }
    if (early.action == TCommandLine::TAction::Version) {
        Print(stdout, VersionText());
        return 0;
    }
    // The icons live in the browser library; the application object asks for them first.
    Q_INIT_RESOURCE(zorvi);
    TApplication application(argc, argv);
    // The toolkit has taken its own options out of argv; the working folder is still the one
    // the program was started in (the folder tree moves it later).
    const TCommandLine line = ParseCommandLine(Arguments(argc, argv), StartingFolder());
    for (const std::string& message : line.messages) Print(stderr, message + "\n");
    if (line.action == TCommandLine::TAction::Refuse) return 2;
    try {
        Application->Initialize();
        Application->Title = QStringLiteral("Zorvi");
        Application->CreateForm(Form1);
        Form1->StartPath = line.path;
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
