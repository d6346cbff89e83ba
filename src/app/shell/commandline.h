#pragma once
// The program's command line: --background, --help, --version.  Qt's own
// options (-platform, -style, ...) are taken by the application object
// first; what it leaves is checked here.

#include <QString>
#include <QStringList>

namespace varek {

struct CommandLine {
    enum class Outcome { Run, Help, Version, Usage };
    Outcome outcome = Outcome::Run;
    bool background = false;
    QString unknownOption; // with Outcome::Usage

    // `args` without the program name.  Arguments that are not options are
    // ignored, as they always were.
    static CommandLine parse(const QStringList& args);
    // --help or --version among the raw arguments, looked at before the
    // application object exists (neither needs a display).
    static CommandLine earlyExit(int argc, char** argv);

    static QString usage();
    static QString version();
};

} // namespace varek
