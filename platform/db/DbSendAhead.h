// Writes that may go out without waiting for their results. While a scope lives on the calling
// thread, the writes it makes inside a transaction on PostgreSQL are sent ahead (pipeline mode): the
// next statement that needs an answer (a read, the commit, a write outside a scope) goes with them
// in one exchange, and when one of them failed that statement fails with its error, naming it. For
// code whose every failed write ends its work with a failure that rolls the transaction back; code
// that answers a failed write in any other way runs outside a scope. Other engines run every
// statement at once.
#pragma once

class DbSendAheadScope
{
public:
    DbSendAheadScope();
    ~DbSendAheadScope();
    DbSendAheadScope(const DbSendAheadScope &) = delete;
    DbSendAheadScope &operator=(const DbSendAheadScope &) = delete;
    // A scope lives on the calling thread.
    static bool active();
};
