/*
 * Sends a textual shortcut such as "Ctrl+Shift+T" to the host, and converts such text to and from
 * two modifier choosers plus one recorded key. Sending a combination runs in stages: validate the
 * text, map its parts through a shared name table, check the keys with the host, press the
 * modifiers and then the final key, release in reverse, flush and pause. A lone modifier tap takes
 * a shorter path. The two conversions work on strings and touch no host input.
 */
#include "actions/keyboard.h"

#include "actionrules/shortcut_rules.h"
#include "actions/host_result.h"
#include "protocol/platform.h"

#include <QHash>

#include <chrono>
#include <thread>
#include <vector>

namespace varek {

void sleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0)
        return;
    // A sleep may end early (a signal, a coarse clock): sleep again for
    // whatever is left, so the pause is never shorter than asked.
    using clock = std::chrono::steady_clock;
    // The deadline is fixed once on a monotonic clock, so repeated sleeps do not add up to drift
    // and a change of the wall clock has no effect.
    const clock::time_point end = clock::now() + std::chrono::milliseconds(milliseconds);
    for (clock::time_point now = clock::now(); now < end; now = clock::now())
        std::this_thread::sleep_for(end - now);
}

namespace {

// Several aliases may lead to one key, such as "esc" and "escape". The table is built on the first
// call and shared by later ones; lookups are exact, so names must be lower-cased first.
const QHash<QString, HostKey>& hostKeyTable() {
    static const QHash<QString, HostKey> table = [] {
        QHash<QString, HostKey> t{
            {QStringLiteral("alt"), HostKey::Alt},
            {QStringLiteral("ctrl"), HostKey::Control},
            {QStringLiteral("control"), HostKey::Control},
            {QStringLiteral("shift"), HostKey::Shift},
            {QStringLiteral("meta"), HostKey::Meta},
            {QStringLiteral("win"), HostKey::Meta},
            {QStringLiteral("windows"), HostKey::Meta},
            {QStringLiteral("esc"), HostKey::Escape},
            {QStringLiteral("escape"), HostKey::Escape},
            {QStringLiteral("enter"), HostKey::Return},
            {QStringLiteral("return"), HostKey::Return},
            {QStringLiteral("tab"), HostKey::Tab},
            {QStringLiteral("space"), HostKey::Space},
            {QStringLiteral("del"), HostKey::Delete},
            {QStringLiteral("delete"), HostKey::Delete},
            {QStringLiteral("backspace"), HostKey::Backspace},
            {QStringLiteral("pgup"), HostKey::PageUp},
            {QStringLiteral("pageup"), HostKey::PageUp},
            {QStringLiteral("page up"), HostKey::PageUp},
            {QStringLiteral("pgdown"), HostKey::PageDown},
            {QStringLiteral("pagedown"), HostKey::PageDown},
            {QStringLiteral("page down"), HostKey::PageDown},
            {QStringLiteral("home"), HostKey::Home},
            {QStringLiteral("end"), HostKey::End},
            {QStringLiteral("up"), HostKey::Up},
            {QStringLiteral("up arrow"), HostKey::Up},
            {QStringLiteral("down"), HostKey::Down},
            {QStringLiteral("down arrow"), HostKey::Down},
            {QStringLiteral("right"), HostKey::Right},
            {QStringLiteral("right arrow"), HostKey::Right},
            {QStringLiteral("left"), HostKey::Left},
            {QStringLiteral("left arrow"), HostKey::Left},
            {QStringLiteral("ins"), HostKey::Insert},
            {QStringLiteral("insert"), HostKey::Insert},
            {QStringLiteral("pause"), HostKey::Pause},
            {QStringLiteral("break"), HostKey::Pause},
        };
        // The order matters: index i is stored under "f" plus i + 1, so fkeys[0] becomes "f1" and
        // fkeys[11] becomes "f12".
        const HostKey fkeys[] = {HostKey::F1, HostKey::F2, HostKey::F3, HostKey::F4,  HostKey::F5,  HostKey::F6,
                                 HostKey::F7, HostKey::F8, HostKey::F9, HostKey::F10, HostKey::F11, HostKey::F12};
        for (int i = 0; i < 12; ++i)
            t.insert(QStringLiteral("f%1").arg(i + 1), fkeys[i]);
        return t;
    }();
    return table;
}

} // namespace

// Empty for an unknown name and, when an input is given, for a key that input lacks. With a null
// input the table alone decides.
std::optional<HostKey> hostKeyForName(const QString& lowerName, const HostInput* input) {
    const auto& table = hostKeyTable();
    auto it = table.constFind(lowerName);
    if (it == table.constEnd())
        return std::nullopt;
    if (input && !input->hasKey(it.value()))
        return std::nullopt;
    return it.value();
}

// Success is returned after the events are flushed and the settle pause is over, so a following
// step starts with the keys already sent.
Result<void> runKeyEvent(HostInput& input, const QString& text, const Sleeper& sleep) {
    const KeySequenceCheck check = validateKeySequenceForNormalShortcut(text);
    if (!check.ok)
        return Result<void>::failure(check.message);

    // Both lists share their indexes: the lower-case copy serves the lookups, the original
    // spelling is kept for typed characters and error texts.
    const QStringList parts = keySequenceParts(text);
    QStringList lower;
    for (const QString& part : parts)
        lower.append(part.toLower());

    // A single part that counts as a tap is itself the key to send, so it is pressed and released
    // here instead of being collected as a modifier.
    if (parts.size() == 1 && isSingleTapModifier(lower.first())) {
        const auto key = hostKeyForName(lower.first());
        const KeyStroke stroke = KeyStroke::key(key.value_or(HostKey::Meta));
        if (auto done = input.checkKey(stroke); !done)
            return toResult(done);
        if (auto done = input.pressKey(stroke); !done)
            return toResult(done);
        if (auto done = input.releaseKey(stroke); !done) {
            (void)input.flush();
            return toResult(done);
        }
        if (auto done = input.flush(); !done)
            return toResult(done);
        sleep(KEY_SETTLE_PAUSE_MS);
        return Result<void>::success();
    }

    std::vector<KeyStroke> modifiers;
    std::optional<KeyStroke> finalKey;
    QString finalText;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (isModifierToken(lower[i])) {
            if (auto key = hostKeyForName(lower[i]))
                modifiers.push_back(KeyStroke::key(*key));
            continue;
        }
        finalText = parts[i];
        // Passing the input makes a named key this host lacks come back empty, so it lands in the
        // text branch and gets its error below. A letter such as "T" is not in the table either
        // and keeps its case.
        if (auto key = hostKeyForName(lower[i], &input))
            finalKey = KeyStroke::key(*key);
        else
            finalKey = KeyStroke::text(parts[i].toStdString());
    }
    if (!finalKey)
        return Result<void>::failure(
            QString::fromUtf8(KEY_SEQUENCE_EMPTY_MESSAGE)); // not reached: validation refuses it

    if (!finalKey->named) {
        const QString lowered = finalText.toLower();
        // On macOS these names arrive here as text because the host has no such key. Testing them
        // before the length gives a message that names the reason.
        if (isDarwin() && (lowered == QLatin1String("ins") || lowered == QLatin1String("insert") ||
                           lowered == QLatin1String("pause") || lowered == QLatin1String("break")))
            return Result<void>::failure(
                QStringLiteral("Key '%1' (Insert/Pause) is not supported on macOS").arg(finalText));
        // Counts code points, not UTF-16 units: an emoji stored as a surrogate pair counts as 1
        // and passes, while "foo" counts as 3 and is refused.
        if (finalText.toUcs4().size() != 1)
            return Result<void>::failure(QStringLiteral("Key '%1' cannot be sent: no such key").arg(finalText));
    }

    // Everything is checked before the first press, so a key the host
    // cannot send never leaves a modifier held.
    for (const KeyStroke& m : modifiers)
        if (auto done = input.checkKey(m); !done)
            return toResult(done);
    if (auto done = input.checkKey(*finalKey); !done)
        return toResult(done);

    // Keys held down at this moment, oldest first. A modifier is added after its press succeeds,
    // so unwinding does not release one that was refused.
    std::vector<KeyStroke> pressed;
    // Releases the held keys newest first, then flushes because a backend may queue the releases.
    // Errors of this cleanup are dropped, so the caller sees the failure that started it.
    auto unwind = [&](const HostResult& failed) -> Result<void> {
        for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
            (void)input.releaseKey(*it);
        (void)input.flush();
        return toResult(failed);
    };
    for (const KeyStroke& m : modifiers) {
        if (auto done = input.pressKey(m); !done)
            return unwind(done);
        pressed.push_back(m);
    }
    if (auto done = input.pressKey(*finalKey); !done)
        return unwind(done);
    if (auto done = input.releaseKey(*finalKey); !done) {
        // The final key may still be down after a failed release, so it joins the list and is
        // tried again before the modifiers.
        pressed.push_back(*finalKey);
        return unwind(done);
    }
    // Last pressed is first released: for "Ctrl+Shift+T", Shift goes up before Ctrl.
    while (!pressed.empty()) {
        const KeyStroke m = pressed.back();
        pressed.pop_back();
        if (auto done = input.releaseKey(m); !done)
            return unwind(done);
    }
    // Every event of the shortcut goes out in one write, before the pause.
    if (auto done = input.flush(); !done)
        return toResult(done);
    sleep(KEY_SETTLE_PAUSE_MS);
    return Result<void>::success();
}

// Joins what is chosen, key last: "Ctrl", "Win" and "E" give "Ctrl+Meta+E". "None" counts as no
// choice, and with nothing chosen the result is empty.
QString getNormalCombinedKey(const QString& chooser1, const QString& chooser2, const QString& recorderText) {
    QStringList list;
    for (const QString& chooser : {chooser1, chooser2}) {
        if (chooser.isEmpty() || chooser == QLatin1String("None"))
            continue;
        list.append(chooser == QLatin1String("Win") ? QStringLiteral("Meta") : chooser);
    }
    if (!recorderText.isEmpty())
        list.append(recorderText);
    return list.join(QLatin1Char('+'));
}

// The way back from getNormalCombinedKey(): "Ctrl+Meta+E" fills the choosers with "Ctrl" and "Win"
// and the recorder with "E". Blank text returns the defaults.
CombinedKeyUi loadNormalCombinedKey2UI(const QString& text, const PortableKeyText& portableRoundTrip) {
    CombinedKeyUi ui;
    if (text.trimmed().isEmpty())
        return ui;
    // The converter is optional; when it is absent or yields nothing, the text is parsed as given.
    QString normalized = portableRoundTrip ? portableRoundTrip(text) : QString();
    if (normalized.isEmpty())
        normalized = text;

    QStringList modifiers;
    QStringList keys;
    for (QString part : normalized.split(QLatin1Char('+'))) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        // Folded into one spelling so the modifier test below needs a single name; shown() turns
        // it back into "Win".
        if (part == QLatin1String("Win") || part == QLatin1String("Windows"))
            part = QStringLiteral("Meta");
        if (part == QLatin1String("Alt") || part == QLatin1String("Ctrl") || part == QLatin1String("Meta") ||
            part == QLatin1String("Shift"))
            modifiers.append(part);
        else
            keys.append(part);
    }
    auto shown = [](const QString& modifier) {
        return modifier == QLatin1String("Meta") ? QStringLiteral("Win") : modifier;
    };
    // Modifiers fill the choosers in the order written. A third modifier or a second key has no
    // field and is dropped.
    if (modifiers.size() > 0)
        ui.chooser1 = shown(modifiers[0]);
    if (modifiers.size() > 1)
        ui.chooser2 = shown(modifiers[1]);
    if (!keys.isEmpty())
        ui.recorderKey = keys.first();
    return ui;
}

} // namespace varek
