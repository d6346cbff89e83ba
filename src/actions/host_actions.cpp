/*
 * Builds the parts behind the host actions around one host input, with failing or default parts
 * where the options give none.
 */
#include "actions/host_actions.h"

#include "protocol/log.h"

namespace varek {

HostResult UnavailableHostInput::fail() {
    logLine(QStringLiteral("ERROR: ") + QString::fromStdString(m_reason));
    return HostResult::failure(m_reason);
}

// Members are initialised in their declaration order, not in the order written here: the input and
// opener come first because the later parts refer to them, and destruction runs the other way
// round.
HostActions::HostActions(ProfileAccessor profile, HostActionsOptions options)
    : m_input(options.input ? std::move(options.input)
                            : std::make_unique<UnavailableHostInput>("No host input was given to the host actions")),
      m_opener(options.opener ? std::move(options.opener) : std::make_unique<DefaultDesktopOpener>()),
      m_mouse(std::make_unique<MouseController>(*m_input, options.sleep)),
      m_media(std::make_unique<MediaController>(options.virtualKeys, m_input.get())),
      m_volume(std::make_unique<VolumeController>()),
      m_runner(std::make_unique<ActionRunner>(std::move(profile), *m_input, *m_mouse, *m_media, *m_volume, *m_opener,
                                              options.sleep)) {}

HostActions::~HostActions() = default;

} // namespace varek
