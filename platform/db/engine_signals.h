#pragma once

namespace tally::db {

// On SIGINT or SIGTERM the client library shuts every connection down by
// itself, and the program is left running without its database. After this
// call the library asks first: the shutdown is refused and `onSignal` is
// called instead (from the library's own thread, so it must only hand the
// request over), letting the program save and close as it does on "Выход".
void keepConnectionsOnSignal(void (*onSignal)());

} // namespace tally::db
