#include "Errors.h"

#include "base/CodePage.h"

namespace wadrin {

DatabaseError DatabaseError::fromClient(unsigned code, const char* message) {
    return DatabaseError(fromAnsi(message ? std::string_view(message) : std::string_view()), code);
}

}  // namespace wadrin
