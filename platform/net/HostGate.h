#pragma once

#include <QHash>
#include <QString>
#include <deque>
#include <functional>

namespace platform {

// At most so many transfers to one host at once, for the transfer
// components of one engine (all on one thread). A transfer that finds its
// host full waits in line, in the order it came, and is let in when one of
// that host's transfers leaves.
class HostGate {
  public:
    using Admit = std::function<void()>;

    // Transfers one host may have at once; 0 or less: no limit. Set while
    // no transfer is on its way.
    void SetLimit(int perHost) { limit_ = perHost; }
    int Limit() const { return limit_; }

    // Lets `who`'s transfer to `host` in: true when the host has room now;
    // else it waits in line, and `admitLater` is called when a place comes
    // free for it. Either way it then holds a place until Leave.
    bool Enter(const QString& host, const void* who, Admit admitLater);
    // Frees a place of `host` and lets its next waiting transfer in.
    void Leave(const QString& host);
    // Takes `who` out of the line, if it waits there.
    void Withdraw(const void* who);

  private:
    struct Waiter {
        const void* who;
        Admit admit;
    };
    struct Host {
        int inside = 0;
        std::deque<Waiter> waiting;
    };

    int limit_ = 0;
    QHash<QString, Host> hosts_;
};

}  // namespace platform
