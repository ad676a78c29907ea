#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// The processor's parameter tree runs a timer, so the tests need JUCE's message manager. The marker file
// goes to a private folder, never into the user's own configuration.
int main(int argc, char** argv)
{
    const auto folder = juce::File::createTempFile("vantik-plugin-tests");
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
