#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>

namespace selvenor {

// Unix signals as calls on the event loop: the handler only writes the signal's number into a
// socket that the loop watches (the self-pipe), and `onSignal` runs there, where anything may be
// done. One set of signals per process. False where the socket cannot be made: the signals then
// keep their default action.
bool deliverSignals(QObject* owner, std::initializer_list<int> caught,
                    std::function<void(int signal)> onSignal);

} // namespace selvenor
