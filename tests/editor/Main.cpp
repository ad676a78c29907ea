#include "tests/support/JuceTestMain.h"

#include <X11/Xlib.h>

// A plug-in build of the framework leaves X errors to the host: without a handler, the first harmless one
// (a window property the virtual server's missing window manager never defined) would end the test program.
static int ignoreXError(Display*, XErrorEvent*) { return 0; }

int main(int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler(ignoreXError);
    return runJuceTests(argc, argv, "vantik-editor-tests");
}
