#include "tools/host/lib/X11Screen.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Before the plug-in's framework opens its own X connection.
    vantik::host::x11::prepareForWindows();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
