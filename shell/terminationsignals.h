#pragma once

class QCoreApplication;

namespace tolvin::shell {

// Ends the event loop normally (so that exit work such as writing the window state runs) when the
// session asks the process to terminate or the user interrupts it from a terminal.
bool quitOnTerminationSignals(QCoreApplication& app);

} // namespace tolvin::shell
