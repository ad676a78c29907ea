#include "tests/integration/HostFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Loads the built bundle as a host does. The plug-in writes its marker file into a private folder.
int main(int argc, char** argv)
{
    const auto folder = juce::File::createTempFile("vantik-integration");
    folder.createDirectory();
    setenv("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    folder.deleteRecursively();
    return result;
}
