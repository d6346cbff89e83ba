// varekctl ring [--virtual] [--address ADDR] COMMAND ...
//
//   scan                       rings advertising for the app
//   info                       firmware, status, device settings, flag words
//   flash FILE [--profile NAME] compile a profile and copy it onto the ring
//   readback                   the stored image (hex) and its decoded profile
//   flags get                  the five flag words
//   flags set GROUP WORD       set one flag word
//   listen [--seconds N]       print every notification as the router names it;
//                              a dropped link is taken up again (back-off 1, 2,
//                              5, 10 s, then every 30 s) and the listening goes on
//
// The ring is --address ADDR, else the registered "DeviceAddress", else the
// first ring a scan finds.  --virtual talks to the in-process virtual ring
// (which then answers at whatever address is asked for).  Results go to
// stdout, one fact per line; the app's diagnostic lines go to stderr, except
// for flash and listen, where they are the result.  Exit status: 0 done,
// 1 the ring or the link failed, 2 bad usage or input.

#include "central_factory.h"
#include "command.h"

#include "link/devicecommands.h"
#include "link/notificationrouter.h"
#include "link/reconnector.h"
#include "link/ringlink.h"
#include "link/virtualcentral.h"
#include "onring/profile_format.h"
#include "protocol/gestures.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"
#include "store/preferences.h"
#include "store/settings_json.h"
#include "transfer/transfer.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

using json = nlohmann::ordered_json;
using namespace varek;

const char* const USAGE = "usage: varekctl ring [--virtual] [--address ADDR] scan\n"
                          "       varekctl ring [--virtual] [--address ADDR] info\n"
                          "       varekctl ring [--virtual] [--address ADDR] flash FILE [--profile NAME]\n"
                          "       varekctl ring [--virtual] [--address ADDR] readback\n"
                          "       varekctl ring [--virtual] [--address ADDR] flags get\n"
                          "       varekctl ring [--virtual] [--address ADDR] flags set GROUP WORD\n"
                          "       varekctl ring [--virtual] [--address ADDR] listen [--seconds N]\n";

struct GroupName {
    int id;
    const char* name;
};
// The entries must stay in id order starting at 1. groupFromText accepts the numbers 1 to 5
// without consulting the table, and runFlagsSet finds the name of group n at GROUPS[n - 1], so
// group 3 is printed as the third entry, "touch".
constexpr GroupName GROUPS[] = {{VAREK_CFG_GROUP_MODE, "mode"},
                                {VAREK_CFG_GROUP_NAV, "nav"},
                                {VAREK_CFG_GROUP_TOUCH, "touch"},
                                {VAREK_CFG_GROUP_MODTOUCH, "modtouch"},
                                {VAREK_CFG_GROUP_CURSOR, "cursor"}};

// The flush matters most for listen: a piped stdout is block-buffered, and without it
// notifications would reach the reader late and in batches.
void writeTo(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void out(const QString& line) {
    writeTo(stdout, line.toUtf8() + '\n');
}

// For mistakes in the command line, including a profile file that cannot be used: adds the usage
// text and gives status 2. failure() is the counterpart for the ring and the link, with status 1
// and no usage text.
int usageError(const QString& message) {
    writeTo(stderr, QStringLiteral("varekctl ring: %1\n").arg(message).toUtf8() + USAGE);
    return 2;
}

int failure(const QString& message) {
    writeTo(stderr, QStringLiteral("varekctl ring: %1\n").arg(message).toUtf8());
    return 1;
}

// Routes the core's diagnostic lines to one stream while alive.
class LogTo {
public:
    explicit LogTo(FILE* stream) {
        // The replaced sink is kept and put back by the destructor. runReadback relies on this
        // when it nests a second redirection inside the one run() has set up.
        m_previous = setLogSink([stream](const QString& line) { writeTo(stream, line.toUtf8() + '\n'); });
    }
    ~LogTo() { setLogSink(m_previous); }
    LogTo(const LogTo&) = delete;
    LogTo& operator=(const LogTo&) = delete;

private:
    LogSink m_previous;
};

// waitFor spins an event loop until the timer fires, so notifications, signals and reconnect
// attempts go on being handled during the wait. A plain thread sleep would hold them all up.
void pause(int ms) {
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(ms)));
}

QString hex4(unsigned v) {
    // Pads to four digits, then upper-cases the digits, which also turns the prefix into "0X", so
    // that is changed back. 0x1f goes through "0x001f" and "0X001F" to "0x001F".
    return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
}

// A number is judged by its range alone and is not tried as a name afterwards. Refusing 0 matters
// beyond the range check, because run() uses group 0 to mean "flags get".
std::optional<int> groupFromText(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok)
        return (n >= 1 && n <= 5) ? std::optional<int>(n) : std::nullopt;
    for (const auto& g : GROUPS)
        if (text.compare(QLatin1String(g.name), Qt::CaseInsensitive) == 0)
            return g.id;
    return std::nullopt;
}

// The base is chosen by the prefix alone, so "0x1F" is 31 and "010" is ten, not octal. "0x"
// without digits, "-1" and "0x10000" (65536, one above the limit) are all refused.
std::optional<unsigned> wordFromText(const QString& text) {
    bool ok = false;
    const unsigned v =
        text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16) : text.toUInt(&ok, 10);
    if (!ok || v > 0xFFFF)
        return std::nullopt;
    return v;
}

// --- the profile of FILE, read as "varekctl profile compile" reads it ----------

bool isGestureKey(const std::string& key) {
    const QString k = QString::fromStdString(key);
    return gestureCodeForKey(k).has_value() || gestureModeGroup(k).has_value();
}

// True at the first member that is keyed by a gesture or is a record with a "selected" field. The
// profiles in a settings document have these one level down, so such a document falls through to
// false. An empty object passes as an empty profile.
bool looksLikeProfile(const json& obj) {
    if (obj.empty())
        return true;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (isGestureKey(it.key()))
            return true;
        if (it.value().is_object() && it.value().contains("selected"))
            return true;
    }
    return false;
}

// Returns a copy of the profile object, or nullopt with *error filled in; run() shows that text as
// a usage error. It runs before a session is opened, so a bad file does not cost a connection.
std::optional<json> profileFromFile(const QString& file, const std::optional<QString>& profileName, QString* error) {
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file);
        return std::nullopt;
    }
    const auto doc = parseJsonText(f.readAll());
    if (!doc) {
        *error = QStringLiteral("%1 is not valid JSON").arg(file);
        return std::nullopt;
    }
    if (!doc->is_object()) {
        *error = QStringLiteral("%1 does not hold a JSON object").arg(file);
        return std::nullopt;
    }
    // A name given by the user is decisive: if that member is missing or not an object the search
    // ends here, even when the whole document would pass as a profile.
    if (profileName) {
        const auto it = doc->find(profileName->toStdString());
        if (it == doc->end() || !it->is_object()) {
            *error = QStringLiteral("%1 has no profile '%2'").arg(file, *profileName);
            return std::nullopt;
        }
        return *it;
    }
    // The wrapper of an exchange file is recognised only when "settings" is the sole member, so a
    // settings document that happens to have a profile of that name beside others is not
    // unwrapped.
    if (doc->size() == 1 && doc->contains("settings")) {
        if (!doc->at("settings").is_object()) {
            *error = QStringLiteral("the \"settings\" member of %1 is not a profile object").arg(file);
            return std::nullopt;
        }
        return doc->at("settings");
    }
    if (looksLikeProfile(*doc))
        return *doc;
    *error = QStringLiteral("%1 holds a settings document; choose a profile with --profile NAME").arg(file);
    return std::nullopt;
}

// --- one session with the ring ----------------------------------------------------

struct Session {
    // Each of these is built from a reference to an earlier one: the link from the central, the
    // router and the commands from the link. Members are destroyed in reverse order of
    // declaration, so the users go before what they use. Keep this order when adding members.
    std::unique_ptr<BleCentral> central;
    std::unique_ptr<RingLink> link;
    std::unique_ptr<NotificationRouter> router;
    std::unique_ptr<DeviceCommands> commands;

    // What the ring reported through the router.
    std::optional<QString> battery;
    // Stays empty until the ring has reported it, and runInfo then leaves the line out.
    std::optional<QString> mode;
    // A list and not a map, so that info prints the settings in the order in which they were first
    // reported.
    QList<QPair<QString, QString>> settings;
    QString lastError;
    // Created with every session but used only with the virtual ring; the directory is removed
    // when the session ends.
    QTemporaryDir scratchPrefs;

    // Builds the objects and wires their signals without contacting a ring. This has to come
    // before connect(), because the reports caught here arrive while the connection is being set
    // up. On failure lastError holds the reason.
    bool open(bool useVirtual) {
        QString error;
        central = varekctl::makeCentral(useVirtual, &error);
        if (!central) {
            lastError = error;
            return false;
        }
        link = std::make_unique<RingLink>(*central);
        router = std::make_unique<NotificationRouter>(*link, nullptr, nullptr);
        commands = std::make_unique<DeviceCommands>(*link);
        // The slots capture this session's address, so a Session must stay where it was created;
        // the commands take it by reference.
        QObject::connect(router.get(), &NotificationRouter::batteryText, [this](const QString& t) { battery = t; });
        QObject::connect(router.get(), &NotificationRouter::currentModeText, [this](const QString& t) { mode = t; });
        // Overwrites the value if the key was reported before and appends it otherwise, so a
        // repeated report does not produce a second line. It is copied into each slot below and so
        // outlives open().
        const auto setting = [this](const QString& key, const QString& value) {
            for (auto& s : settings)
                if (s.first == key) {
                    s.second = value;
                    return;
                }
            settings.append({key, value});
        };
        QObject::connect(router.get(), &NotificationRouter::trackpadReported,
                         [setting](int v) { setting(QStringLiteral("sensitivity"), QString::number(v)); });
        QObject::connect(router.get(), &NotificationRouter::autoSleepReported,
                         [setting](int v) { setting(QStringLiteral("auto_sleep"), QString::number(v)); });
        QObject::connect(router.get(), &NotificationRouter::leftHandedReported,
                         [setting](bool v) { setting(QStringLiteral("left_handed"), QString::number(int(v))); });
        QObject::connect(router.get(), &NotificationRouter::extendedRangeReported,
                         [setting](bool v) { setting(QStringLiteral("extended_range"), QString::number(int(v))); });
        QObject::connect(router.get(), &NotificationRouter::multiTapReported,
                         [setting](bool v) { setting(QStringLiteral("multi_tap"), QString::number(int(v))); });
        // One report carries two values and becomes two entries, so info prints led_mode and
        // led_brightness on lines of their own.
        QObject::connect(router.get(), &NotificationRouter::ledReported, [setting](int m, int b) {
            setting(QStringLiteral("led_mode"), QString::number(m));
            setting(QStringLiteral("led_brightness"), QString::number(b));
        });
        QObject::connect(router.get(), &NotificationRouter::userNameReported,
                         [setting](const QString& n) { setting(QStringLiteral("user_name"), n); });
        // Keeps the warning's text for connect(), which prefers it to its own general message when
        // the firmware is rejected.
        QObject::connect(link.get(), &RingLink::firmwareWarning, [this](const QString& t) { lastError = t; });
        // Messages meant for the app's user go to stderr, so stdout holds nothing but results.
        QObject::connect(link.get(), &RingLink::toast, [](const QString& t) { writeTo(stderr, t.toUtf8() + '\n'); });
        return true;
    }

    // The address to use: given, registered, or the first ring found.
    std::optional<QString> resolveAddress(const std::optional<QString>& given) {
        // value_or replaces only an address that was not given. An empty one, as from
        // "--address=", therefore passes over the registered device and leads to the scan below.
        QString address = given.value_or(prefs::deviceAddress());
        if (address.isEmpty()) {
            const auto rings = QCoro::waitFor(link->handleFindDevice());
            if (rings.isEmpty()) {
                lastError = QStringLiteral("no ring found");
                return std::nullopt;
            }
            address = rings.first().address;
        }
        // The virtual ring answers at whatever address is asked for, and
        // what the session writes to the preferences (the user name it
        // reports, a rejection's clearing) stays out of the user's store.
        if (auto* v = dynamic_cast<VirtualBleCentral*>(central.get())) {
            // This comes after the address is settled: the registered address has to be read from
            // the user's own store, and QSettings::setPath affects only QSettings objects created
            // after the call. With a real central the cast gives null and the preferences stay
            // where they are.
            v->ring()->setAddress(address);
            if (scratchPrefs.isValid()) {
                QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratchPrefs.path());
                QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratchPrefs.path());
            }
        }
        return address;
    }

    // Waits for the outcome and returns true only for an established connection; otherwise
    // lastError explains why. A failure replaces earlier text, while a rejection keeps the warning
    // that the firmwareWarning slot has already stored.
    bool connect(const QString& address) {
        const ConnectResult r = QCoro::waitFor(link->handleConnectDevice(address));
        if (r.kind == ConnectResult::Kind::Failed)
            lastError = QStringLiteral("cannot connect to %1: %2").arg(address, r.error);
        else if (r.kind == ConnectResult::Kind::Rejected && lastError.isEmpty())
            lastError = QStringLiteral("firmware rejected");
        if (!r.connected())
            return false;
        pause(150); // the last replies of the settings read
        return true;
    }

    // Does nothing when there is no link or the link has no client, so it can also be called after
    // the ring has gone.
    void close() {
        if (link && link->client())
            (void)QCoro::waitFor(link->handleRemoveDevice());
    }
};

// --- commands -----------------------------------------------------------------------

int runScan(Session& s) {
    const auto rings = QCoro::waitFor(s.link->handleFindDevice());
    // A ring without a name still gets its tab, so each line splits into two fields. Finding no
    // ring prints nothing and gives status 1.
    for (const auto& r : rings)
        out(r.address + QLatin1Char('\t') + r.name.value_or(QString()));
    return rings.isEmpty() ? 1 : 0;
}

// Needs a connected session. Battery, mode and device settings were collected by the slots of
// open() during connect() and are only printed here; the flag words and the scroll step are asked
// for now, one request at a time.
int runInfo(Session& s, const QString& address) {
    out(QStringLiteral("address: ") + address);
    out(QStringLiteral("firmware: ") + FIRMWARE_VERSION());
    if (s.battery)
        out(QStringLiteral("battery: ") + *s.battery);
    if (s.mode)
        out(QStringLiteral("mode: ") + *s.mode);
    for (const auto& kv : s.settings)
        out(kv.first + QStringLiteral(": ") + kv.second);
    int status = 0;
    for (const auto& g : GROUPS) {
        const auto word = QCoro::waitFor(s.commands->advancedGetFlagGroup(unsigned(g.id)));
        if (word) {
            out(QStringLiteral("flags.%1: %2").arg(QLatin1String(g.name), hex4(*word)));
        } else {
            // A group without an answer is still listed, and the remaining ones are still asked,
            // so the output keeps its shape. Only the exit status tells that something was
            // missing.
            out(QStringLiteral("flags.%1: unknown").arg(QLatin1String(g.name)));
            status = 1;
        }
    }
    const auto step = QCoro::waitFor(s.commands->advancedGetEdgeScrollStep());
    if (step) {
        out(QStringLiteral("edge_scroll_step: %1").arg(*step));
    } else {
        out(QStringLiteral("edge_scroll_step: unknown"));
        status = 1;
    }
    return status;
}

int runFlash(Session& s, const json& profile) {
    ProfileTransfer transfer(*s.link);
    // The result only decides the exit status. What the user reads are the transfer's diagnostic
    // lines, which run() sends to stdout for this command.
    const Result<void> flashed = QCoro::waitFor(transfer.flashProfileFull(profile));
    return flashed ? 0 : 1;
}

// How many of the entries the image's header announces can be read: each
// needs a complete entry header within the format's limits and a payload
// that fits in the image.
int readableEntries(const QByteArray& image) {
    // Byte 2 of the image header is the number of entries it claims to hold. That count is not
    // taken on trust but serves only as the upper limit of the walk.
    const int announced = byteAt(image, 2);
    int offset = PROFILE_HEADER_SIZE;
    int readable = 0;
    // The size test comes before any entry byte is read, so the reads below stay inside the image.
    // For an image shorter than its header the difference is negative and the result is 0.
    while (readable < announced && image.size() - offset >= PROFILE_ENTRY_HEADER_SIZE) {
        // In an entry header, byte 1 is the step count and bytes 2 and 3 are the payload length,
        // low byte first. Payload bytes 0x10 0x01 thus mean 0x0110, or 272.
        const int stepCount = byteAt(image, offset + 1);
        const int payloadLength = u16leAt(image, offset + 2);
        if (stepCount > MAX_PROFILE_MACRO_STEPS || payloadLength > PROFILE_MAX_PAYLOAD_LENGTH)
            break;
        const int end = offset + PROFILE_ENTRY_HEADER_SIZE + payloadLength;
        // An entry that ends exactly at the end of the image still counts. The walk stops at the
        // first bad entry, because its length is what locates the next one: with three announced
        // and the second cut short, the result is 1.
        if (end > image.size())
            break;
        offset = end;
        ++readable;
    }
    return readable;
}

int runReadback(Session& s) {
    ProfileTransfer transfer(*s.link);
    Result<QByteArray> read;
    {
        LogTo toStderr(stderr);
        read = QCoro::waitFor(transfer.flashProfileReadFull());
    }
    if (!read)
        return failure(QStringLiteral("no profile read back"));
    const QByteArray& image = *read;
    // The image and its decoding are printed before the checks below, so a damaged image can still
    // be inspected although the command then fails.
    out(QString::fromLatin1(image.toHex()));
    // Without a snapshot an empty object is printed, so the second part of the output is always
    // valid JSON.
    const json decoded = transfer.lastSnapshot().value_or(json::object());
    writeTo(stdout, dumpSettingsJson(decoded) + '\n');
    // An image cut short or damaged still decodes (to fewer records or to
    // none); that is not a successful readback.
    if (image.size() < PROFILE_HEADER_SIZE)
        return failure(QStringLiteral("the image read back is shorter than its header"));
    // Read only after the length check above, which ensures that the image has a complete header.
    const int announced = byteAt(image, 2);
    const int readable = readableEntries(image);
    if (readable < announced)
        return failure(
            QStringLiteral("the image's header announces %1 entries; %2 could be read").arg(announced).arg(readable));
    return 0;
}

int runFlagsGet(Session& s) {
    int status = 0;
    for (const auto& g : GROUPS) {
        const auto word = QCoro::waitFor(s.commands->advancedGetFlagGroup(unsigned(g.id)));
        if (word) {
            out(QStringLiteral("flags.%1: %2").arg(QLatin1String(g.name), hex4(*word)));
        } else {
            // Unlike info, which prints "unknown", a missing answer is reported on stderr, so each
            // line on stdout carries a real value. The other groups are still asked.
            writeTo(stderr, QStringLiteral("varekctl ring: no reply for flag group %1\n").arg(g.id).toUtf8());
            status = 1;
        }
    }
    return status;
}

// Expects a group from 1 to 5, as groupFromText delivers. The ring's acknowledgement alone is not
// enough for success: the word is read back and compared.
int runFlagsSet(Session& s, int group, unsigned word) {
    if (!QCoro::waitFor(s.commands->advancedSetFlagGroup(unsigned(group), word)))
        return failure(QStringLiteral("the ring did not accept flag group %1").arg(group));
    const auto back = QCoro::waitFor(s.commands->advancedGetFlagGroup(unsigned(group)));
    if (!back)
        return failure(QStringLiteral("no reply for flag group %1").arg(group));
    // Prints what the ring holds now, not what was asked for. If 0x0005 was sent and 0x0001 comes
    // back, stdout shows 0x0001 and the comparison below turns that into a failure.
    out(QStringLiteral("flags.%1: %2").arg(QLatin1String(GROUPS[group - 1].name), hex4(*back)));
    if (*back != word)
        return failure(QStringLiteral("the ring acknowledged flag group %1 but kept %2 instead of %3")
                           .arg(group)
                           .arg(hex4(*back), hex4(word)));
    return 0;
}

// Prints events until the time is up or the firmware is rejected. The lines come from slots that
// run while the loop below waits in pause(); the loop itself only watches for the end.
int runListen(Session& s, const QString& address, int seconds) {
    QObject::connect(
        s.router.get(), &NotificationRouter::routed, [](NotificationRouter::Route route, const QByteArray& data) {
            QString name;
            // There is no default branch, so a compiler can warn when a new Route value is not
            // handled here; until then its name would print as empty.
            switch (route) {
            case NotificationRouter::Route::Exchange:
                name = QStringLiteral("exchange");
                break;
            case NotificationRouter::Route::Silent:
                name = QStringLiteral("silent");
                break;
            case NotificationRouter::Route::Keepalive:
                name = QStringLiteral("keepalive");
                break;
            case NotificationRouter::Route::DeviceSetting:
                name = QStringLiteral("device-setting");
                break;
            case NotificationRouter::Route::UserName:
                name = QStringLiteral("user-name");
                break;
            case NotificationRouter::Route::Transfer:
                name = QStringLiteral("transfer");
                break;
            case NotificationRouter::Route::Gesture:
                name = QStringLiteral("gesture");
                break;
            case NotificationRouter::Route::Pointer:
                name = QStringLiteral("pointer");
                break;
            case NotificationRouter::Route::Unknown:
                name = QStringLiteral("unknown");
                break;
            case NotificationRouter::Route::Error:
                name = QStringLiteral("error");
                break;
            }
            QString line = QStringLiteral("notification: %1 %2").arg(name, hexOf(data));
            if (route == NotificationRouter::Route::Gesture) {
                // The first byte of a gesture notification is the gesture code. A code without a
                // key or display name leaves that text empty, so the line then ends in "()" after
                // the hex bytes.
                const uint8_t code = byteAt(data, 0);
                line +=
                    QStringLiteral(" %1 (%2)")
                        .arg(gestureKeyForCode(code).value_or(QString()), gestureDisplayName(code).value_or(QString()));
            }
            out(line);
        });
    // A dropped link is taken up again as the app does; the listening goes
    // on until the time is up (or for ever).
    Reconnector reconnector(*s.link);
    reconnector.setAddress(address);
    // Unset, zero or non-numeric text gives 0 here, and the reconnector keeps its normal waits.
    if (const int ms = qEnvironmentVariableIntValue("VAREKCTL_RECONNECT_MS"); ms > 0) {
        ReconnectTimings t; // a test hook: every wait this long
        t.backoffMs = {ms};
        t.steadyMs = ms;
        reconnector.setTimings(t);
    }
    bool rejected = false;
    QObject::connect(s.link.get(), &RingLink::linkLost, [] { out(QStringLiteral("link: lost")); });
    QObject::connect(&reconnector, &Reconnector::attemptStarted,
                     [](int n) { out(QStringLiteral("link: reconnecting (attempt %1)").arg(n)); });
    // Only the connected state is printed, since a loss already has its own line from linkLost.
    QObject::connect(s.link.get(), &RingLink::connectionChanged, [](bool connected) {
        if (connected)
            out(QStringLiteral("link: connected"));
    });
    QObject::connect(s.link.get(), &RingLink::registrationCleared, [&rejected] { rejected = true; });
    QCoro::waitFor(s.link->handlePingKeepAlive());
    // 0 seconds, which is also the default, means no limit and is stored as -1. The widening to 64
    // bits comes before the multiplication, because a large count times 1000 would not fit in an
    // int.
    const qint64 limitMs = seconds > 0 ? qint64(seconds) * 1000 : -1;
    qint64 waited = 0;
    // Time is counted in steps of 100 ms and not read from a clock, so --seconds 2 means 20 passes
    // and handling that takes long can stretch it. A lost link does not end the loop, because the
    // reconnector works during the pauses.
    while (!rejected && (limitMs < 0 || waited < limitMs)) {
        pause(100);
        waited += 100;
    }
    // The reconnector is a local object, so after stopping it the function waits for an attempt
    // still under way before returning and destroying it.
    reconnector.stop();
    while (reconnector.isAttempting())
        pause(50);
    // Tested before the link state, because a rejection is the more exact reason when both apply.
    if (rejected)
        return failure(QStringLiteral("the ring's firmware was rejected"));
    // What counts is the state at the end: a link that was lost and regained gives 0, while one
    // still down when the time runs out gives 1.
    if (!s.link->isConnected())
        return failure(QStringLiteral("the ring dropped the link"));
    return 0;
}

// Options are collected wherever they stand and the remaining words form the command, so "scan
// --virtual" and "--virtual scan" are the same. The arguments are checked in full before a session
// is opened, which keeps status 2 for the user's mistakes and 1 for the ring.
int run(const QStringList& args) {
    bool useVirtual = false;
    std::optional<QString> address;
    std::optional<QString> profileName;
    int seconds = 0;
    QStringList words;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--virtual")) {
            useVirtual = true;
        } else if (a == QLatin1String("--address") || a == QLatin1String("--profile") ||
                   a == QLatin1String("--seconds")) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("%1 needs a value").arg(a));
            const QString v = args.at(++i);
            if (a == QLatin1String("--address"))
                address = v;
            else if (a == QLatin1String("--profile"))
                profileName = v;
            else {
                bool ok = false;
                seconds = v.toInt(&ok);
                if (!ok || seconds < 0)
                    return usageError(QStringLiteral("--seconds needs a whole number"));
            }
        } else if (a.startsWith(QLatin1String("--address="))) {
            address = a.mid(10);
        } else if (a.startsWith(QLatin1String("--profile="))) {
            profileName = a.mid(10);
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option '%1'").arg(a));
        } else {
            words << a;
        }
    }
    if (words.isEmpty())
        return usageError(QStringLiteral("missing COMMAND"));
    const QString cmd = words.takeFirst();

    // Check the arguments before touching the ring.
    std::optional<json> profile;
    // 0 stands for "flags get"; a valid set request always stores 1 to 5. The dispatch at the end
    // depends on this.
    int group = 0;
    unsigned word = 0;
    if (cmd == QLatin1String("flash")) {
        if (words.size() != 1)
            return usageError(QStringLiteral("flash needs one FILE"));
        QString error;
        profile = profileFromFile(words.first(), profileName, &error);
        if (!profile)
            return usageError(error);
    } else if (cmd == QLatin1String("flags")) {
        // Nothing to store for get, as group stays 0. value(0) gives an empty string when the list
        // is empty, where at(0) would be out of bounds, so a bare "flags" ends in the usage
        // message.
        if (words.value(0) == QLatin1String("get") && words.size() == 1) {
        } else if (words.value(0) == QLatin1String("set") && words.size() == 3) {
            const auto g = groupFromText(words.at(1));
            const auto w = wordFromText(words.at(2));
            if (!g)
                return usageError(QStringLiteral("GROUP is 1 to 5 or mode, nav, touch, modtouch, cursor"));
            if (!w)
                return usageError(QStringLiteral("WORD is a number from 0 to 65535 (decimal or 0x hex)"));
            group = *g;
            word = *w;
        } else {
            return usageError(QStringLiteral("use 'flags get' or 'flags set GROUP WORD'"));
        }
    } else if (cmd == QLatin1String("scan") || cmd == QLatin1String("info") || cmd == QLatin1String("readback") ||
               cmd == QLatin1String("listen")) {
        if (!words.isEmpty())
            return usageError(QStringLiteral("unexpected argument '%1'").arg(words.first()));
    } else {
        return usageError(QStringLiteral("unknown command '%1'").arg(cmd));
    }
    // Checked after the command name, so a misspelt command is reported as such and not as a
    // misplaced --profile.
    if (profileName && cmd != QLatin1String("flash"))
        return usageError(QStringLiteral("--profile goes with flash"));

    Session s;
    if (!s.open(useVirtual))
        return failure(s.lastError);

    const bool linesAreOutput = cmd == QLatin1String("flash") || cmd == QLatin1String("listen");
    // Declared after the session, so it is destroyed first and the former sink is back in place
    // when the link and the central are torn down.
    LogTo diagnostics(linesAreOutput ? stdout : stderr);

    // A scan needs no address and no connection, so it returns before either is attempted.
    if (cmd == QLatin1String("scan"))
        return runScan(s);

    const auto resolved = s.resolveAddress(address);
    if (!resolved)
        return failure(s.lastError);
    if (!s.connect(*resolved))
        return failure(s.lastError);

    // From here on the session is connected, and each branch only records its status, so that
    // close() below also runs when the command has failed.
    int status = 0;
    if (cmd == QLatin1String("info"))
        status = runInfo(s, *resolved);
    else if (cmd == QLatin1String("flash"))
        status = runFlash(s, *profile);
    else if (cmd == QLatin1String("readback"))
        status = runReadback(s);
    else if (cmd == QLatin1String("flags"))
        status = group ? runFlagsSet(s, group, word) : runFlagsGet(s);
    else
        status = runListen(s, *resolved, seconds);
    s.close();
    return status;
}

// The registration happens while this constant is initialised. Names such as run, LogTo and
// registered also occur in the profile command, and the anonymous namespace keeps them apart.
const bool registered = varekctl::registerCommand(
    {QStringLiteral("ring"),
     QStringLiteral("ring [--virtual] [--address ADDR] (scan | info | flash FILE [--profile NAME] | readback |\n"
                    "       flags get | flags set GROUP WORD | listen [--seconds N])"),
     run});

} // namespace
