#include "app/shell/singleinstance.h"

namespace varek {

SingleInstance::SingleInstance(const QString& key) : m_memory(key) {}

bool SingleInstance::acquire() {
    // A segment left behind by a crashed or killed instance has no process
    // attached: attaching and detaching again removes it.  A segment that a
    // running instance holds stays, and create() fails.  The system key of
    // the segment comes from the key's file in the temporary directory; when
    // that file was gone (a cleaned temporary directory), the new file can
    // map to the key of a segment left behind under another file, so a
    // failed create() is followed by another round: its file is there now.
    for (int round = 0; round < ROUNDS; ++round) {
        if (m_memory.attach())
            m_memory.detach();
        if (m_memory.create(1))
            return true;
        if (m_memory.error() != QSharedMemory::AlreadyExists)
            return false;
    }
    return false;
}

} // namespace varek
