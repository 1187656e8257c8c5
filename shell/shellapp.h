#pragma once

namespace tolvin::shell {

// The program's entry: builds the application, brings up the native services in their fixed order,
// creates, restores and places the main window, and runs the event loop. Answers the exit code.
int run(int argc, char** argv);

} // namespace tolvin::shell
