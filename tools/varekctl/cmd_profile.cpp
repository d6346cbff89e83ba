// varekctl profile compile FILE [--profile NAME]
// varekctl profile decode (HEX | --file BIN)
// varekctl profile dump (HEX | --file BIN)
//
// compile: FILE holds a profile, an exchange file ({"settings": {...}}) or a
// whole settings document (then --profile names the member).  The image is
// printed as one line of lower-case hex; the compiler's lines go to stderr.
// Exit 0 for an image, 1 when it is empty, 2 for unusable input.
// decode: prints the profile the image decodes to (what would become the
// ring snapshot) as settings JSON; decoder lines go to stderr.
// dump: prints the image's structure.

#include "command.h"

#include "onring/profile_compiler.h"
#include "onring/profile_decoder.h"
#include "protocol/gestures.h"
#include "protocol/log.h"
#include "store/settings_json.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

using json = nlohmann::ordered_json;

const char* const USAGE = "usage: varekctl profile compile FILE [--profile NAME]\n"
                          "       varekctl profile decode (HEX | --file BIN)\n"
                          "       varekctl profile dump (HEX | --file BIN)\n";

// For input that was named correctly but cannot be used. It exits with 2 as usageError does, but
// leaves out the usage text, because the command line itself was well formed.
int inputError(const QString& message) {
    QTextStream(stderr) << "varekctl profile: " << message << "\n";
    return 2;
}

int usageError(const QString& message) {
    QTextStream(stderr) << "varekctl profile: " << message << "\n" << USAGE;
    return 2;
}

// Flushes after every write, so a line reaches a pipe or file at once and stdout and stderr keep
// their relative order when both go to the same place.
void writeTo(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Routes the core's diagnostic lines to one stream while alive.
class LogTo {
public:
    explicit LogTo(FILE* stream) {
        // setLogSink hands back the sink it replaces. Keeping that sink lets the destructor
        // restore it, so these objects can be nested as long as they end in reverse order, which
        // block scope guarantees. Copying is disabled because two copies would both restore the
        // sink.
        m_previous = varek::setLogSink([stream](const QString& line) { writeTo(stream, line.toUtf8() + '\n'); });
    }
    ~LogTo() { varek::setLogSink(m_previous); }
    LogTo(const LogTo&) = delete;
    LogTo& operator=(const LogTo&) = delete;

private:
    varek::LogSink m_previous;
};

// Returns nullopt and fills *error on failure. An empty file is not a failure: it gives an engaged
// optional holding no bytes, so callers must test the optional and not the array.
std::optional<QByteArray> readFile(const QString& path, QString* error) {
    QFile f(path);
    // The isFile() test turns away directories and other things that are not regular files before
    // an open is tried.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    // readAll() has no failure result of its own; a read that breaks off just returns fewer bytes.
    // Only the device's error state tells that apart from a short file.
    if (f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    return bytes;
}

// Hex digits with any white space between them.
std::optional<QByteArray> parseHex(const QString& text) {
    // The digits are checked here because QByteArray::fromHex skips characters it does not know
    // instead of reporting them. "0a 1B" is collected as "0a1B" and gives the two bytes 0x0A and
    // 0x1B, while "0a1" has an odd count and is refused. Empty text passes and gives an empty
    // image.
    QByteArray digits;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return std::nullopt;
        digits.append(char(u));
    }
    if (digits.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

// A key counts if it names a single gesture or a gesture mode group; either lookup is enough.
bool isGestureKey(const std::string& key) {
    const QString k = QString::fromStdString(key);
    return varek::gestureCodeForKey(k).has_value() || varek::gestureModeGroup(k).has_value();
}

// An object whose members are gesture setting records rather than profiles.
bool looksLikeProfile(const json& obj) {
    // An empty object is taken as an empty profile, so a file holding {} is compiled instead of
    // being answered with a request for --profile.
    if (obj.empty())
        return true;
    // One matching member is enough. In a settings document the members are profiles, so the
    // gesture keys and the "selected" fields sit one level deeper and are not seen here.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (isGestureKey(it.key()))
            return true;
        if (it.value().is_object() && it.value().contains("selected"))
            return true;
    }
    return false;
}

QString profileNames(const json& doc) {
    QStringList names;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        names << QStringLiteral("'%1'").arg(QString::fromStdString(it.key()));
    return names.join(QStringLiteral(", "));
}

// Parses the arguments, picks the profile object out of the document and compiles it. Everything
// that can be wrong with the arguments or the file returns 2 before the compiler runs, so status 1
// means that the compiler produced no image.
int compile(const QStringList& args) {
    QString file;
    std::optional<QString> profileName;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--profile")) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("--profile needs a NAME"));
            profileName = args.at(++i);
        } else if (a.startsWith(QLatin1String("--profile="))) {
            // 10 is the length of "--profile=". With nothing after it the name is engaged but
            // empty, and the member with the empty key is looked up.
            profileName = a.mid(10);
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return usageError(QStringLiteral("unexpected argument '%1'").arg(a));
        } else {
            file = a;
        }
    }
    if (file.isEmpty())
        return usageError(QStringLiteral("missing FILE"));
    QString error;
    const auto bytes = readFile(file, &error);
    if (!bytes)
        return inputError(error);
    const auto doc = varek::parseJsonText(*bytes);
    if (!doc)
        return inputError(QStringLiteral("%1 is not valid JSON").arg(file));
    if (!doc->is_object())
        return inputError(QStringLiteral("%1 does not hold a JSON object").arg(file));

    json profile;
    // An explicit --profile wins over any guess from the document's shape. The "settings" wrapper
    // counts only when it is the sole member, so a document with further members beside it goes on
    // to the looksLikeProfile test.
    if (profileName) {
        const auto it = doc->find(profileName->toStdString());
        if (it == doc->end())
            return inputError(QStringLiteral("%1 has no profile '%2'").arg(file, *profileName));
        if (!it->is_object())
            return inputError(QStringLiteral("member '%1' of %2 is not a profile object").arg(*profileName, file));
        profile = *it;
    } else if (doc->size() == 1 && doc->contains("settings")) {
        const json& settings = doc->at("settings");
        if (!settings.is_object())
            return inputError(QStringLiteral("the \"settings\" member of %1 is not a profile object").arg(file));
        profile = settings;
    } else if (looksLikeProfile(*doc)) {
        profile = *doc;
    } else {
        return inputError(QStringLiteral("%1 holds a settings document; choose a profile with --profile NAME "
                                         "(profiles: %2)")
                              .arg(file, profileNames(*doc)));
    }

    QByteArray image;
    {
        // The inner block limits the redirection to the compiler call and keeps its lines out of
        // the hex on stdout.
        LogTo toStderr(stderr);
        image = varek::jsonToBinaryProfile(profile);
    }
    // Printed for an empty image too, as a blank line; the exit status is what reports that case.
    writeTo(stdout, image.toHex() + '\n');
    return image.isEmpty() ? 1 : 0;
}

// The image of a decode or dump: one HEX argument or --file BIN.
std::optional<QByteArray> imageFromArgs(const QStringList& args, int* exitCode) {
    QString file;
    QString hex;
    // Tracked apart from the text, so that an empty HEX argument still counts as given.
    bool haveHex = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--file")) {
            if (i + 1 >= args.size()) {
                *exitCode = usageError(QStringLiteral("--file needs a path"));
                return std::nullopt;
            }
            file = args.at(++i);
        } else if (a.startsWith(QLatin1String("--file="))) {
            file = a.mid(7);
        } else if (a.startsWith(QLatin1String("--")) || haveHex) {
            *exitCode = usageError(QStringLiteral("unexpected argument '%1'").arg(a));
            return std::nullopt;
        } else {
            hex = a;
            haveHex = true;
        }
    }
    // True when both sources are given or neither is: both gives true == true, neither gives false
    // == false. A --file with an empty path counts as not given.
    if (haveHex == !file.isEmpty()) {
        *exitCode = usageError(QStringLiteral("give either HEX or --file BIN"));
        return std::nullopt;
    }
    if (haveHex) {
        auto bytes = parseHex(hex);
        // Each path that returns nullopt sets *exitCode first, since decode and dump return that
        // code unchanged. On success it stays as the caller set it.
        if (!bytes)
            *exitCode =
                inputError(QStringLiteral("'%1' is not hexadecimal (pairs of 0-9, a-f; spaces allowed)").arg(hex));
        return bytes;
    }
    QString error;
    auto bytes = readFile(file, &error);
    if (!bytes)
        *exitCode = inputError(error);
    return bytes;
}

int decode(const QStringList& args) {
    int code = 0;
    const auto image = imageFromArgs(args, &code);
    if (!image)
        return code;
    std::optional<json> profile;
    {
        LogTo toStderr(stderr);
        // Starts from an empty object, so no stored settings are merged into what is printed.
        profile = varek::updateSettingsFromProfile(*image, json::object());
    }
    if (!profile)
        return 1;
    writeTo(stdout, varek::dumpSettingsJson(*profile) + '\n');
    return 0;
}

int dump(const QStringList& args) {
    int code = 0;
    const auto image = imageFromArgs(args, &code);
    if (!image)
        return code;
    // The structure comes out as diagnostic lines, so the sink is pointed at stdout, where compile
    // and decode use stderr.
    LogTo toStdout(stdout);
    varek::printProfileStructure(*image);
    // An image too short for its header gives status 1, after whatever could be printed has been
    // printed.
    return image->size() < varek::PROFILE_HEADER_SIZE ? 1 : 0;
}

int run(const QStringList& args) {
    if (args.isEmpty())
        return usageError(QStringLiteral("missing subcommand"));
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("compile"))
        return compile(rest);
    if (sub == QLatin1String("decode"))
        return decode(rest);
    if (sub == QLatin1String("dump"))
        return dump(rest);
    return usageError(QStringLiteral("unknown subcommand '%1'").arg(sub));
}

// Initialising this constant is what adds the command; its value is not read. The object file must
// therefore be linked in directly, since a linker may drop it from a static library when nothing
// refers to it.
const bool registered = varekctl::registerCommand(
    {QStringLiteral("profile"),
     QStringLiteral("profile compile FILE [--profile NAME] | decode (HEX | --file BIN) | dump (HEX | --file BIN)"),
     run});

} // namespace
