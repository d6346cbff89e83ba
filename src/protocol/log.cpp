/*
 * Hands each diagnostic line to one process-wide sink, or to stdout with a newline and a flush
 * while that sink is empty.
 */
#include "protocol/log.h"

#include <cstdio>

namespace varek {

static LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

void logLine(const QString& line) {
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

LogSink setLogSink(LogSink sink) {
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    m_previous = setLogSink([this](const QString& line) { m_lines.append(line); });
}

// Puts back the sink found at construction, so nested captures must end in reverse order of
// creation.
LogCapture::~LogCapture() {
    setLogSink(std::move(m_previous));
}

} // namespace varek
