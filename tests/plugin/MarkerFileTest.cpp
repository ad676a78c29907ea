/*
 * Checks that constructing a processor writes a ten-byte marker file under the application-data
 * folder when none exists, and leaves an existing file untouched. The file is deleted before and
 * after, so runs do not depend on each other.
 */
#include "plugin/VantikAudioProcessor.h"

#include <gtest/gtest.h>

namespace {
juce::File markerFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Vantik Revevedodid")
        .getChildFile("VANTIK 2")
        .getChildFile("plugin.txt");
}

TEST(MarkerFile, WrittenOnceWithItsExactBytesAndNeverRewritten)
{
    // The test program points the application-data folder at a private folder.
    ASSERT_TRUE(markerFile().getFullPathName().contains("vantik-plugin-tests"));
    markerFile().deleteFile();

    {
        VantikAudioProcessor p;
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE(markerFile().loadFileAsData(bytes));
    ASSERT_EQ(bytes.getSize(), 10u);
    EXPECT_EQ(std::memcmp(bytes.getData(), "VANTIK 2\r\n", 10), 0);

    // Different content shows a second construction does not rewrite an existing file.
    ASSERT_TRUE(markerFile().replaceWithText("kept"));
    {
        VantikAudioProcessor p;
    }
    EXPECT_EQ(markerFile().loadFileAsString(), "kept");
    markerFile().deleteFile();
}
}  // namespace
