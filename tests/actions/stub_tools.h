#pragma once
// Stand-in helper programs for tests: small shell scripts in a temporary
// folder that becomes the whole search path.  Each call is recorded as one
// line "name|arg1|arg2|...".  Outputs and exit codes are steered with
// environment variables:
//   STUB_PACTL_MUTE   "yes"/"no" for `pactl get-sink-mute`
//   STUB_OSA_VOLUME   output of `osascript -e "output volume of ..."`
//   STUB_OSA_MUTED    output of `osascript -e "output muted of ..."`
//   STUB_EXIT_<name>  exit status of <name> (default 0)
//   STUB_EXIT_SET_<name> exit status of <name> when its 2nd argument starts
//                     with "set" (osascript setters)
//   STUB_HANG_<name>  when set, <name> never finishes (sleeps ten minutes)

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class StubTools {
public:
    explicit StubTools(const QStringList& tools) {
        m_oldPath = qgetenv("PATH");
        m_log = m_dir.filePath(QStringLiteral("calls.log"));
        for (const QString& tool : tools)
            add(tool);
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        qputenv("STUB_LOG", QFile::encodeName(m_log));
    }
    ~StubTools() {
        qputenv("PATH", m_oldPath);
        for (const char* v : {"STUB_LOG", "STUB_PACTL_MUTE", "STUB_OSA_VOLUME", "STUB_OSA_MUTED"})
            qunsetenv(v);
        for (const QString& name : m_tools) {
            qunsetenv(QByteArray("STUB_EXIT_") + name.toLatin1());
            qunsetenv(QByteArray("STUB_EXIT_SET_") + name.toLatin1());
            qunsetenv(QByteArray("STUB_HANG_") + name.toLatin1());
        }
    }

    void add(const QString& tool) {
        m_tools << tool;
        const QString path = m_dir.filePath(tool);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"(#!/bin/sh
name=${0##*/}
line=$name
for a in "$@"; do line="$line|$a"; done
printf '%s\n' "$line" >> "$STUB_LOG"
hang=
case "$name" in
  *[!A-Za-z0-9_]*) ;;  # not a variable name (xdg-open): never hangs
  *) eval "hang=\${STUB_HANG_$name:-}" ;;
esac
[ -n "$hang" ] && exec /bin/sleep 600
case "$name|$1|$2" in
  "pactl|get-sink-mute|"*) printf 'Mute: %s\n' "${STUB_PACTL_MUTE:-no}" ;;
  "osascript|-e|output volume"*) printf '%s\n' "${STUB_OSA_VOLUME-50}" ;;
  "osascript|-e|output muted"*) printf '%s\n' "${STUB_OSA_MUTED-false}" ;;
esac
eval "code=\${STUB_EXIT_$name:-0}"
case "$2" in
  set*) eval "code=\${STUB_EXIT_SET_$name:-$code}" ;;
esac
exit $code
)");
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList calls() const {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_log;
    QByteArray m_oldPath;
    QStringList m_tools;
};
