#pragma once

#include <QStringList>
#include <functional>

namespace varekctl {

// One top-level command of varekctl ("settings", "profile", "ring", ...).
// run() gets the arguments after the command name and returns the process
// exit code.  Commands write results to stdout and errors to stderr.
struct Command {
    QString name;
    QString usage; // one or more lines for the help text
    std::function<int(const QStringList& args)> run;
};

// Called from a static initialiser in each cmd_*.cpp file.
bool registerCommand(Command command);

const std::vector<Command>& commands();

} // namespace varekctl
