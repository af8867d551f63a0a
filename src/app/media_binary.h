// dialtone is two programs behind one command: `dialtone` runs the show headless and answers
// --help and --list-profiles with no video or sound library loaded; a run in a window, in the
// terminal or into a video file is handed to `dialtone-media` beside it, with the same options.
#pragma once

namespace app {

// Replaces this process with dialtone-media (found beside this program), given the same
// arguments. Returns only when it cannot, having said why on standard error: the exit status.
int runMediaProgram(char** argv);

}  // namespace app
