#pragma once

#include <QCoroTask>

namespace qv {

class NotificationHost;

// Thrown into a coroutine whose owner was destroyed while it waited, so that it unwinds
// without touching the dead object. Deliberately not a std::exception: failure handlers
// catch std::exception (or rethrow this first) and let it through to the flow's start,
// where startFlow drops it.
struct OwnerGone {};

// Starts `flow`, which nobody awaits (a click, a timer, a signal): the one top-level handler
// of every such flow. Its owner being gone ends it quietly; anything else it lets escape is
// logged and shown in `notifications` (when there are any) as an error, instead of being
// kept in the finished coroutine where nobody would ever see it.
void startFlow(QCoro::Task<> flow, NotificationHost* notifications);

} // namespace qv
