#include "platform/db/engine_signals.h"

#include "platform/db/fb_client.h"

#include <ibase.h>

namespace tally::db {
namespace {

void (*signalHandler)() = nullptr;

int confirmShutdown(const int reason, const int mask, void*)
{
    if (mask == fb_shut_confirmation && reason == fb_shutrsn_signal && signalHandler) {
        signalHandler();
        return 1; // refused: the program ends on its own terms
    }
    return 0; // agreed
}

} // namespace

void keepConnectionsOnSignal(void (*onSignal)())
{
    signalHandler = onSignal;
    static bool registered = false; // the library keeps every callback it is given
    if (registered)
        return;
    ISC_STATUS_ARRAY status{};
    if (fb_shutdown_callback(status, confirmShutdown, fb_shut_confirmation, nullptr) != 0)
        throw DbError(QStringLiteral("Не удалось подключиться к завершению работы Firebird"));
    registered = true;
}

} // namespace tally::db
