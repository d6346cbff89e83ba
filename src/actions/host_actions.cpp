#include "actions/host_actions.h"

#include "actions/input_backend.h"
#include "protocol/log.h"

#ifdef VAREK_PORTAL_INPUT
#include "actions/portal/portal_host_input.h"
#endif

namespace varek {

HostResult UnavailableHostInput::fail() {
    logLine(QStringLiteral("ERROR: ") + QString::fromStdString(m_reason));
    return HostResult::failure(m_reason);
}

std::unique_ptr<HostInput> createHostInput() {
#ifdef VAREK_PORTAL_INPUT
    const InputBackendChoice choice = chooseInputBackend();
    if (!choice.error.isEmpty()) {
        logLine(QStringLiteral("ERROR: ") + choice.error);
        return std::make_unique<UnavailableHostInput>(choice.error.toStdString());
    }
    if (choice.backend == InputBackend::Portal)
        return std::make_unique<PortalHostInput>(QDBusConnection::sessionBus());
#endif
    auto input = createPlatformHostInput();
    if (input)
        return std::move(input).value();
    std::string error = input.error();
    if (error.empty())
        error = "Host keyboard and mouse input is not available";
    logLine(QStringLiteral("ERROR: ") + QString::fromStdString(error));
    return std::make_unique<UnavailableHostInput>(error);
}

HostActions::HostActions(ProfileAccessor profile, HostActionsOptions options)
    : m_input(options.input ? std::move(options.input) : createHostInput()),
      m_opener(options.opener ? std::move(options.opener) : std::make_unique<DefaultDesktopOpener>()),
      m_mouse(std::make_unique<MouseController>(*m_input, options.sleep)),
      m_media(std::make_unique<MediaController>(options.virtualKeys, m_input.get())),
      m_volume(std::make_unique<VolumeController>()),
      m_runner(std::make_unique<ActionRunner>(std::move(profile), *m_input, *m_mouse, *m_media, *m_volume, *m_opener,
                                              options.sleep)) {}

HostActions::~HostActions() = default;

} // namespace varek
