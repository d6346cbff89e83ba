#pragma once
// The single-instance guard: a one-byte shared-memory segment under a
// fixed key, held until the process ends.

#include <QSharedMemory>
#include <QString>

namespace varek {

class SingleInstance {
public:
    explicit SingleInstance(const QString& key);
    // True when this process now holds the segment; false when another
    // instance holds it or it could not be created.
    bool acquire();

private:
    static constexpr int ROUNDS = 4;
    QSharedMemory m_memory;
};

} // namespace varek
