#pragma once
// The bytes on the instance channel, shared by the platforms' sides of it:
// what has arrived so far, judged against what is expected.

#include <QByteArray>

namespace varek::instancemessage {

enum class Progress {
    MoreToCome, // a beginning of the expected bytes
    Complete,   // exactly the expected bytes
    Wrong,      // anything else: dropped unanswered
};

// `received` is everything read so far on one connection.
Progress check(const QByteArray& expected, const QByteArray& received);

// The instance's answer to the show message.
QByteArray reply();

} // namespace varek::instancemessage
