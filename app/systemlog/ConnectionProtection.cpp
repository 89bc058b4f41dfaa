/*
 * Registers two callbacks on Connection that describe the database link in the system log. The
 * first logs a connection's protection only when its text differs from the last one logged. The
 * second logs each idle connection that the server closed and that was opened again. Both go
 * through system_log::record, so off the journal they also reach standard error.
 */
#include "app/systemlog/ConnectionProtection.h"

#include <mutex>

#include "app/systemlog/SystemLog.h"
#include "db/Connection.h"

namespace wadrin {

void announceConnectionProtection() {
    Connection::setOpenedListener([](const ConnectionSettings& settings, const TlsState& tls) {
        static std::mutex mutex;
        static QString announced;
        const QString text = QStringLiteral("database %1:%2: %3")
                                 .arg(settings.server)
                                 .arg(settings.port)
                                 .arg(tls.protection);
        // Holding the lock over both the compare and the store keeps two calls with the same new
        // text from both seeing the old text and logging it twice.
        std::lock_guard lock(mutex);
        if (text == announced) return;
        announced = text;
        system_log::record(system_log::Level::Info, text);
    });
    Connection::setReopenedListener([](const ConnectionSettings& settings, const QString& error) {
        system_log::record(system_log::Level::Info,
                           QStringLiteral("database %1:%2 had closed the idle connection (%3); "
                                          "it is open again")
                               .arg(settings.server)
                               .arg(settings.port)
                               .arg(error));
    });
}

}  // namespace wadrin
