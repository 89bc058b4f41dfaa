#pragma once

namespace wadrin {

// From now on, the program says on standard error and in the system log which protection the
// database connection has ("TLS verified (CA ..., host ...)", "TLS not verified", "no TLS"): when
// the first connection opens, and again whenever a later one differs. Also, in one line, each
// connection that the server closed while idle and a statement opened again by itself.
void announceConnectionProtection();

}  // namespace wadrin
