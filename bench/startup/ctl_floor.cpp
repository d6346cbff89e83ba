// The floor of varekctl's start: a bare QtCore command-line program that
// does what "varekctl --help" does around its commands (an application
// object, the organisation and application names, a usage text on stdout).
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Orbelune");
    QCoreApplication::setApplicationName("VarekStudio");
    QTextStream out(stdout);
    out << "usage: ctl_floor COMMAND [ARGS...]\n\ncommands:\n  help\n";
    return 0;
}
