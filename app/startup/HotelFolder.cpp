#include "app/startup/HotelFolder.h"

#include "app/settings/ConfigFolders.h"
#include "app/settings/DatabaseSetting.h"
#include "app/settings/HotelZone.h"
#include "app/systemlog/SystemLog.h"
#include "base/Error.h"

namespace wadrin {

QString prepareHotel(const QString& configFolder, std::optional<QTimeZone>& zone) {
    try {
        if (!configFolder.isEmpty()) {
            setHotelConfigFolder(configFolder);
            system_log::setHotel(hotelName());
            checkHotelConfigFolder(hotelConfigFolder());
        }
        // A misspelt key or section would leave its setting at the default without a word.
        requireKnownSettings();
        zone = hotelTimeZone();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

}  // namespace wadrin
