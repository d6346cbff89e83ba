/*
 * Runs the registered command named by the first argument, passes it the remaining arguments and
 * returns its result as the exit status.
 */
#include "command.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

static void printUsage(QTextStream& out) {
    out << "usage: varekctl COMMAND [ARGS...]\n\ncommands:\n";
    // This is a copy, because the registry is handed out const and its order depends on how the
    // static initialisers ran.
    auto list = varekctl::commands();
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& c : list)
        out << "  " << c.usage << "\n";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Orbelune");
    QCoreApplication::setApplicationName("VarekStudio");
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    if (args.isEmpty() || args.first() == "-h" || args.first() == "--help") {
        QTextStream out(stdout);
        // Help that was asked for goes to stdout with status 0; a missing command is an error, so
        // it goes to stderr with status 2.
        printUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : varekctl::commands()) {
        if (c.name == name)
            return c.run(args);
    }
    err << "varekctl: unknown command '" << name << "'\n";
    printUsage(err);
    return 2;
}
