/*
 * Turns the arguments into an outcome for the caller to act on and supplies the help and version
 * texts; nothing is printed and the program is not ended here. earlyExit() scans the raw arguments
 * for the two informational options only, while parse() also takes --background and rejects
 * unknown options.
 */
#include "app/shell/commandline.h"

#include "protocol/opcodes.h"

#include <cstring>

namespace varek {

CommandLine CommandLine::parse(const QStringList& args) {
    CommandLine result;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--background")) {
            result.background = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            result.outcome = Outcome::Help;
            // The first deciding argument ends the scan: "--help --bogus" gives Help, but "--bogus
            // --help" gives Usage. --background only sets a flag and lets the scan go on.
            return result;
        } else if (arg == QLatin1String("--version")) {
            result.outcome = Outcome::Version;
            return result;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // A lone "-" fails the size test and is ignored like any other argument that is not an
            // option.
            result.outcome = Outcome::Usage;
            result.unknownOption = arg;
            return result;
        }
    }
    return result;
}

CommandLine CommandLine::earlyExit(int argc, char** argv) {
    CommandLine result;
    // Starts after the program name. Unknown options are passed over here, so "--bogus --help"
    // yields Help, unlike in parse().
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            result.outcome = Outcome::Help;
            break;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            result.outcome = Outcome::Version;
            break;
        }
    }
    return result;
}

QString CommandLine::usage() {
    return QStringLiteral("Usage: varek-studio [--background]\n"
                          "       varek-studio --help | --version\n"
                          "\n"
                          "The desktop companion of the Varek Ring.\n"
                          "\n"
                          "  --background  start in the tray without showing the windows\n"
                          "                (shows them when the desktop has no tray)\n"
                          "  --help        print this help and exit\n"
                          "  --version     print the version and exit\n"
                          "\n"
                          "A second start shows the running instance's window and exits with status 255.\n");
}

QString CommandLine::version() {
    return QStringLiteral("varek-studio %1\n").arg(QString::fromLatin1(APP_VERSION));
}

} // namespace varek
