/*
 * Changes the output volume in steps of five percent and flips mute, by a different route on each
 * platform. The constructor fixes the platform name, and prepare() then stores an endpoint on
 * Windows or looks for the command line tools on Linux. step() and toggleMute() branch on that
 * stored state at each call. The Linux and macOS routes run helper programs through checked(),
 * which blocks until they end. On a platform with another name the calls do nothing.
 */
#include "actions/volumecontroller.h"

#include "actions/process_runner.h"
#include "protocol/log.h"
#include "protocol/platform.h"

#include <algorithm>

namespace varek {

namespace {

// The name pactl itself resolves to the current default sink, so each command follows a change of
// default device.
const QString DEFAULT_SINK = QStringLiteral("@DEFAULT_SINK@");

// Runs a helper with a non-zero exit, a crash or a timeout all counted as failure. Output is
// captured only when the caller passes a place for it.
Result<void> checked(const QString& program, const QStringList& args, QString* output = nullptr) {
    ProcessOptions options;
    options.checkExit = true;
    options.captureOutput = output != nullptr;
    ProcessOutcome outcome;
    Result<void> ran = runProcess(program, args, options, &outcome);
    // Written on failure too, where it may be empty, so callers look at the result before they use
    // the text.
    if (output)
        *output = outcome.output;
    return ran;
}

Result<void> osascript(const QString& script, QString* output = nullptr) {
    return checked(QStringLiteral("osascript"), {QStringLiteral("-e"), script}, output);
}

// The macOS output volume, or 50 when it cannot be read.
int macOutputVolume() {
    QString output;
    if (!osascript(QStringLiteral("output volume of (get volume settings)"), &output))
        return 50;
    // A reply that is not a plain number, even after trimming, also falls back to 50.
    bool ok = false;
    const int value = output.trimmed().toInt(&ok, 10);
    return ok ? value : 50;
}

} // namespace

// The platform name has to be set before prepare() runs, since prepare() branches on it.
VolumeController::VolumeController() : m_platform(platformSystem()) {
    if (m_platform == QLatin1String("Windows"))
        prepare(openPlatformEndpointVolume());
    else
        prepare({});
}

VolumeController::VolumeController(EndpointVolumeOpen endpoint) : m_platform(platformSystem()) {
    // On platforms other than Windows the endpoint passed in is not kept.
    prepare(std::move(endpoint));
}

VolumeController::~VolumeController() = default;

void VolumeController::prepare(EndpointVolumeOpen endpoint) {
    if (m_platform == QLatin1String("Windows")) {
        // Without an endpoint the reason is printed once here; later volume calls then return
        // silently.
        if (endpoint.endpoint) {
            m_endpoint = std::move(endpoint.endpoint);
        } else if (endpoint.librariesMissing) {
            logLine(QStringLiteral("Warning: Windows volume control dependencies not available: ") +
                    QString::fromStdString(endpoint.error));
        } else {
            logLine(QStringLiteral("Warning: Failed to initialize Windows volume control: ") +
                    QString::fromStdString(endpoint.error));
        }
    } else if (m_platform == QLatin1String("Linux")) {
        // Looked up once, so a tool installed later is not noticed by this object.
        m_hasPactl = !findProgram(QStringLiteral("pactl")).isEmpty();
        m_hasAmixer = !findProgram(QStringLiteral("amixer")).isEmpty();
        if (!m_hasPactl && !m_hasAmixer)
            logLine(QStringLiteral(
                "Warning: Neither pactl nor amixer found. Install PulseAudio or ALSA for volume control."));
    }
}

void VolumeController::volumeUp() {
    step(+1);
}

void VolumeController::volumeDown() {
    step(-1);
}

void VolumeController::step(int direction) {
    const QString verb = direction > 0 ? QStringLiteral("increasing") : QStringLiteral("decreasing");
    if (m_platform == QLatin1String("Windows")) {
        if (!m_endpoint)
            return;
        // An unreadable volume counts as 0.5, so a step up then sets 0.55 and a step down 0.45.
        const float current = m_endpoint->masterScalar().valueOr(0.5f);
        // Clamped to 0..1: from 0.98 a step up gives 1.0, not 1.03.
        const double next =
            direction > 0 ? std::min(1.0, double(current) + 0.05) : std::max(0.0, double(current) - 0.05);
        if (auto set = m_endpoint->setMasterScalar(static_cast<float>(next)); !set)
            logLine(QStringLiteral("Error %1 volume on Windows: %2").arg(verb, QString::fromStdString(set.error())));
    } else if (m_platform == QLatin1String("Linux")) {
        // amixer is tried only when pactl was not found, not when a pactl command fails.
        if (m_hasPactl) {
            if (auto ran =
                    checked(QStringLiteral("pactl"), {QStringLiteral("set-sink-volume"), DEFAULT_SINK,
                                                      direction > 0 ? QStringLiteral("+5%") : QStringLiteral("-5%")});
                !ran)
                logLine(QStringLiteral("Error %1 volume with pactl: %2").arg(verb, ran.error()));
        } else if (m_hasAmixer) {
            if (auto ran =
                    checked(QStringLiteral("amixer"), {QStringLiteral("set"), QStringLiteral("Master"),
                                                       direction > 0 ? QStringLiteral("5%+") : QStringLiteral("5%-")});
                !ran)
                logLine(QStringLiteral("Error %1 volume with amixer: %2").arg(verb, ran.error()));
        }
    } else if (m_platform == QLatin1String("Darwin")) {
        const int current = macOutputVolume();
        // Whole percent, held within 0..100: 98 goes up to 100, and 3 goes down to 0. After a
        // failed read the step starts from 50.
        const int next = direction > 0 ? std::min(100, current + 5) : std::max(0, current - 5);
        if (auto ran = osascript(QStringLiteral("set volume output volume %1").arg(next)); !ran)
            logLine(QStringLiteral("Error %1 volume on macOS: %2").arg(verb, ran.error()));
    }
}

void VolumeController::toggleMute() {
    if (m_platform == QLatin1String("Windows")) {
        if (!m_endpoint)
            return;
        const HostValue<bool> muted = m_endpoint->mute();
        // There is no assumed state here, unlike in step(): if mute cannot be read, nothing is
        // changed.
        if (!muted) {
            logLine(QStringLiteral("Error toggling mute on Windows: ") + QString::fromStdString(muted.error()));
            return;
        }
        if (auto set = m_endpoint->setMute(!*muted); !set)
            logLine(QStringLiteral("Error toggling mute on Windows: ") + QString::fromStdString(set.error()));
    } else if (m_platform == QLatin1String("Linux")) {
        if (m_hasPactl) {
            QString output;
            // One result carries both commands: the set runs only if the query worked, and
            // whichever failed is logged once below.
            Result<void> ran =
                checked(QStringLiteral("pactl"), {QStringLiteral("get-sink-mute"), DEFAULT_SINK}, &output);
            if (ran) {
                const bool muted = output.toLower().contains(QLatin1String("yes"));
                // A muted sink is toggled, which unmutes it; otherwise mute is set explicitly with
                // 1.
                ran = checked(QStringLiteral("pactl"), {QStringLiteral("set-sink-mute"), DEFAULT_SINK,
                                                        muted ? QStringLiteral("toggle") : QStringLiteral("1")});
            }
            if (!ran)
                logLine(QStringLiteral("Error toggling mute with pactl: ") + ran.error());
        } else if (m_hasAmixer) {
            // amixer flips the state itself, so no query is needed first.
            if (auto ran = checked(QStringLiteral("amixer"),
                                   {QStringLiteral("set"), QStringLiteral("Master"), QStringLiteral("toggle")});
                !ran)
                logLine(QStringLiteral("Error toggling mute with amixer: ") + ran.error());
        }
    } else if (m_platform == QLatin1String("Darwin")) {
        QString output;
        Result<void> ran = osascript(QStringLiteral("output muted of (get volume settings)"), &output);
        // As with pactl, the second script runs only after a successful read, and a single log
        // line covers both.
        if (ran) {
            const bool muted = output.trimmed().toLower() == QLatin1String("true");
            ran = osascript(QStringLiteral("set volume output muted ") +
                            (muted ? QStringLiteral("False") : QStringLiteral("True")));
        }
        if (!ran)
            logLine(QStringLiteral("Error toggling mute on macOS: ") + ran.error());
    }
}

} // namespace varek
