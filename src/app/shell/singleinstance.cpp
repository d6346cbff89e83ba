#include "app/shell/singleinstance.h"

namespace varek {

SingleInstance::SingleInstance(const QString& key) : m_memory(key) {}

bool SingleInstance::acquire() {
    // A segment left behind by a crashed or killed instance has no process
    // attached: attaching and detaching again removes it.  A segment that a
    // running instance holds stays, and create() below fails.
    if (m_memory.attach())
        m_memory.detach();
    return m_memory.create(1);
}

} // namespace varek
