// The trust of the application's TLS connections: the default TLS configuration, which the
// process may complete after it started (roots the system's store lacks, found off the UI
// thread). Every TLS connection the application opens waits for it first, so none is made
// with a store that is not complete yet. Without a completion set (tests, tools) it is
// complete at once.
#pragma once

#include <QFuture>

#include <functional>

// The work that completes the default configuration: run once, on a pool thread, when the
// first connection waits.
void setTlsTrustCompletion(std::function<void()> complete);
// Settles once the default configuration may be used; never fails. Await it (a continuation
// attached to it with then() would take the place of another's).
QFuture<void> tlsTrustReady();
// The same, waited for on the calling thread: where a connection is made at once.
void waitForTlsTrust();
