#pragma once
// The velmora program: parses the command line and runs the desktop game, a headless run, a script,
// the autoplay simulation or the profile dump.
namespace Morvane {

int RunApp(int argc, char** argv);

}  // namespace Morvane
