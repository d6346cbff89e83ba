#pragma once
// Coroutines started from a slot.  A coroutine runs from its call to its
// end whether or not anyone keeps its task; what must not outlive the
// object that started it is the handling of its result: a window that went
// away meanwhile must not be touched.  onFinished hands the result to a
// callback only while its owner exists; otherwise the result is dropped
// and nothing runs.
//
//     onFinished(commands.handleSetInfo(op, value), this, [this](const Result<void>& set) {
//         if (!set)
//             m_toast.showMessage(...);
//     });
//
// The coroutine itself should then act only on objects that outlive the
// owner (the core), or check its owner after each wait.

#include <QCoroTask>
#include <QObject>

#include <concepts>
#include <utility>

namespace varek {

// `then` runs once `task` has finished, with its result (none for a void
// task, or when `then` takes none), while `owner` still exists.
template <typename T, typename Owner, typename Then>
requires std::derived_from<Owner, QObject>
void onFinished(QCoro::Task<T>&& task, Owner* owner, Then then) {
    QCoro::connect(std::move(task), owner, std::move(then));
}

// A task whose result nobody needs, belonging to `owner`: it runs to its
// end, and nothing is called on the owner afterwards.
template <typename T> void onFinished(QCoro::Task<T>&& task, QObject* owner) {
    QCoro::connect(std::move(task), owner, [] {});
}

} // namespace varek
