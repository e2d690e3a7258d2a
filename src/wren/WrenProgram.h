#pragma once
// Wren's start-up once the application object exists: "-setup" as the first
// argument (exactly so) runs the settings dialog alone; anything else starts
// the client.

namespace orv {

bool IsSetupSwitch(int argc, const char* const* argv);

// Returns the program's exit code.
int RunWren(int argc, const char* const* argv);

}  // namespace orv
