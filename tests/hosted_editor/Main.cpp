#include "tests/support/JuceTestMain.h"
#include "tools/host/lib/X11Screen.h"

// The built bundle's editor in real windows, hosted as a host hosts it.
int main(int argc, char** argv)
{
    vantik::host::x11::prepareForWindows();
    return runJuceTests(argc, argv, "vantik-hosted-editor");
}
