/*
 * Keeps the command list in a function-local static, so it exists before the first static
 * initialiser registers into it.
 */
#include "command.h"

namespace varekctl {

static std::vector<Command>& registry() {
    static std::vector<Command> list;
    return list;
}

bool registerCommand(Command command) {
    registry().push_back(std::move(command));
    return true;
}

const std::vector<Command>& commands() {
    return registry();
}

} // namespace varekctl
