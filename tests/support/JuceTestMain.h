#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// The main of a test program that needs JUCE's message manager (the parameter tree runs a timer, hosting
// needs a message loop). The plug-in writes its marker file under the home folder: JUCE 7 names the
// application-data folder "~/.config" (it reads XDG_CONFIG_HOME only from ~/.config/user-dirs.dirs), so a
// private home folder keeps the tests out of the user's own.
inline int runJuceTests(int argc, char** argv, const char* folderSuffix)
{
    const auto folder = juce::File::createTempFile(folderSuffix);
    folder.createDirectory();
    setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    folder.deleteRecursively();
    return result;
}
