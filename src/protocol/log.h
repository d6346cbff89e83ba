#pragma once
// Diagnostic lines.  Every printed line of the core ("RECEIVED OPCODE: ...",
// "BLE EXCHANGE TX: ...", "ERROR: ...", banners) goes through logLine(), which
// writes it to standard output by default.  Tests and tools install a sink to
// capture or redirect the lines.

#include <QString>
#include <QStringList>

#include <functional>

namespace varek {

using LogSink = std::function<void(const QString& line)>;

// Prints one line (no trailing newline in `line`).
void logLine(const QString& line);

// Replaces the sink; returns the previous one.  An empty sink restores stdout.
LogSink setLogSink(LogSink sink);

// Captures every line logged during its lifetime (and still prints nothing).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& line) const { return m_lines.contains(line); }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    LogSink m_previous;
};

} // namespace varek
