/*
 * Turns a module name into candidate paths, opens the first one dlopen accepts and looks up a
 * single entry symbol in it. The handle is kept in the caller's LoadedModule, so a later call with
 * the same object skips the search and only repeats the symbol lookup.
 */
#include "modules/moduleloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace varek {

namespace {
const QString SUFFIX = QStringLiteral(".so");

// Reading dlerror() also clears it, so this is called once per failure, before another dl call can
// replace the text.
QString lastLoadError() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}
} // namespace

QStringList modulePaths(const QString& fileName) {
    if (QDir::isAbsolutePath(fileName))
        return {fileName + SUFFIX};
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QLatin1Char('/') + fileName + SUFFIX,
            dir + QStringLiteral("/" VAREK_MODULE_DIR_FROM_BIN "/") + fileName + SUFFIX, fileName + SUFFIX};
}

Result<QFunctionPointer> loadModuleEntry(LoadedModule& module, const QString& fileName, const char* entry,
                                         const QString& what) {
    if (!module.handle) {
        QString reason;
        for (const QString& path : modulePaths(fileName)) {
            // Called from the program itself, so a bare name is looked up
            // through the program's own run path.
            module.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (module.handle)
                break;
            // Only the first candidate's error is reported; later failures do not overwrite it.
            if (reason.isEmpty())
                reason = lastLoadError();
        }
        if (!module.handle)
            return Result<QFunctionPointer>::failure(
                QStringLiteral("the %1 module cannot be loaded (%2)").arg(what, reason));
    }
    // Discards any older error, so the text read after a failed dlsym belongs to that lookup.
    dlerror();
    if (auto* found = reinterpret_cast<QFunctionPointer>(dlsym(module.handle, entry)))
        return Result<QFunctionPointer>::success(found);
    return Result<QFunctionPointer>::failure(
        QStringLiteral("the %1 module has no %2 (%3)").arg(what, QString::fromLatin1(entry), lastLoadError()));
}

} // namespace varek
