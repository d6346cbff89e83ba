/*
 * Resolves an entry point from a library that is loaded on the first call and kept in the caller's
 * QLibrary, so later calls with that object go straight to the symbol lookup.
 */
#include "module_loader.h"

#include <QCoreApplication>

namespace varekctl {

QFunctionPointer loadModuleEntry(QLibrary& module, const QString& fileName, const char* entry, const QString& what,
                                 const QString& entryName, QString* error) {
    if (!module.isLoaded()) {
        const QString dir = QCoreApplication::applicationDirPath();
        QString reason;
        for (const QString& path : {dir + QLatin1Char('/') + fileName,
                                    dir + QStringLiteral("/" VAREKCTL_MODULE_DIR_FROM_BIN "/") + fileName}) {
            module.setFileName(path);
            module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (module.load())
                break;
            // Keeps the error of the first path, the one beside the program; a failure at the
            // second path does not overwrite it.
            if (reason.isEmpty())
                reason = module.errorString();
        }
        if (!module.isLoaded()) {
            if (error)
                *error = QStringLiteral("the %1 module cannot be loaded (%2)").arg(what, reason);
            return nullptr;
        }
    }
    // The library stays loaded when the symbol is missing, so another entry can still be asked
    // for.
    const QFunctionPointer found = module.resolve(entry);
    if (!found && error)
        *error = QStringLiteral("the %1 module has no %2 (%3)").arg(what, entryName, module.errorString());
    return found;
}

} // namespace varekctl
