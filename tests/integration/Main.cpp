#include "tests/integration/HostFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Loads the built bundle as a host does. The plug-in writes its marker file into a private folder.
int main(int argc, char** argv)
{
    const auto folder = juce::File::createTempFile("vantik-integration");
    folder.createDirectory();
    // JUCE 7 names the application-data folder "~/.config" (it reads XDG_CONFIG_HOME only from
    // ~/.config/user-dirs.dirs), so a private home folder keeps the tests out of the user's own.
    setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    folder.deleteRecursively();
    return result;
}
