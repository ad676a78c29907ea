# The editor's embedded resources: the drawn pictures and the two typefaces, compiled into the plug-in's code as
# VantikBinary:: arrays (header VantikBinaryData.h), and the typeface's licence in the VST3 bundle.
include(${CMAKE_SOURCE_DIR}/cmake/VantikFonts.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/VantikArt.cmake)

juce_add_binary_data(VantikResources NAMESPACE VantikBinary HEADER_NAME VantikBinaryData.h
    SOURCES ${VANTIK_ART_FILES} ${VANTIK_FONT_FILES})
# The framework's rule depends only on its list of file names. Depending on the files themselves embeds them again
# when they change, and orders the step after the drawing on a clean build.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_VantikResources/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${VANTIK_ART_FILES} ${VANTIK_FONT_FILES})
target_link_libraries(Vantik2 PRIVATE VantikResources)

add_custom_command(TARGET Vantik2_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:Vantik2_VST3>/../Resources"
    COMMAND ${CMAKE_COMMAND} -E copy ${VANTIK_FONT_LICENCE} "$<TARGET_FILE_DIR:Vantik2_VST3>/../Resources/Jost-OFL.txt"
    VERBATIM)
