# The JUCE side: the VST3 plug-in, its unit tests, the headless host and the integration tests.
find_package(JUCE CONFIG REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/JuceVst3ClientFix.cmake)

set(VANTIK_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)

juce_add_plugin(Vantik2
    COMPANY_NAME "Vantik Revevedodid"
    PRODUCT_NAME "VANTIK 2"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE Vntk
    PLUGIN_CODE Vk02
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB VANTIK_PLUGIN_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/plugin/*.cpp
     ${CMAKE_SOURCE_DIR}/editor/*.cpp
     ${CMAKE_SOURCE_DIR}/editor/components/*.cpp)
target_sources(Vantik2 PRIVATE ${VANTIK_PLUGIN_SOURCES})
# Our own sources get our warnings; JUCE's module sources compiled into the same target keep theirs.
set_source_files_properties(${VANTIK_PLUGIN_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
target_include_directories(Vantik2 PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(Vantik2 PUBLIC ${VANTIK_JUCE_DEFINITIONS})

include(cmake/VantikResources.cmake)

target_link_libraries(Vantik2
    PRIVATE juce::juce_audio_utils
    PUBLIC vantik_engine vantik_patch
           juce::juce_recommended_config_flags)
# False positives of GCC 12 inside JUCE and the VST3 SDK.
target_compile_options(Vantik2 PRIVATE -Wno-dangling-pointer -Wno-stringop-overflow)
target_compile_options(Vantik2_VST3 PRIVATE -Wno-dangling-pointer -Wno-stringop-overflow)

# Unit tests link the plug-in's shared code (JUCE compiled once, with the processor) directly.
file(GLOB VANTIK_PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/plugin/*.cpp)
if(VANTIK_PLUGIN_TEST_SOURCES)
  add_executable(plugin_tests ${VANTIK_PLUGIN_TEST_SOURCES} ${VANTIK_ALLOCATION_COUNTER})
  target_include_directories(plugin_tests PRIVATE $<TARGET_PROPERTY:Vantik2,INCLUDE_DIRECTORIES>)
  target_compile_definitions(plugin_tests PRIVATE $<TARGET_PROPERTY:Vantik2,COMPILE_DEFINITIONS>)
  target_link_libraries(plugin_tests PRIVATE Vantik2 GTest::gtest GTest::gmock)
  vantik_set_warnings(plugin_tests)
  add_test(NAME plugin_tests COMMAND plugin_tests --gtest_brief=1)
  set_tests_properties(plugin_tests PROPERTIES TIMEOUT 1500)
endif()

# Editor tests: real windows, so they run under a virtual X server where there is no display.
find_program(VANTIK_XVFB_RUN xvfb-run)
function(vantik_add_window_test name)
  if(VANTIK_XVFB_RUN)
    add_test(NAME ${name} COMMAND ${VANTIK_XVFB_RUN} -a -s "-screen 0 2560x1600x24" $<TARGET_FILE:${name}> ${ARGN})
  else()
    add_test(NAME ${name} COMMAND ${name} ${ARGN})
  endif()
  # One virtual server at a time: xvfb-run's choice of a free display number is not safe against races.
  set_tests_properties(${name} PROPERTIES TIMEOUT 1500 RESOURCE_LOCK vantik_display)
endfunction()

file(GLOB VANTIK_EDITOR_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/editor/*.cpp)
if(VANTIK_EDITOR_TEST_SOURCES)
  # With the allocation counter, for the audio thread while the editor refreshes.
  add_executable(editor_tests ${VANTIK_EDITOR_TEST_SOURCES} ${VANTIK_ALLOCATION_COUNTER})
  target_include_directories(editor_tests PRIVATE $<TARGET_PROPERTY:Vantik2,INCLUDE_DIRECTORIES>)
  target_compile_definitions(editor_tests PRIVATE $<TARGET_PROPERTY:Vantik2,COMPILE_DEFINITIONS>)
  target_link_libraries(editor_tests PRIVATE Vantik2 X11 GTest::gtest GTest::gmock)
  vantik_set_warnings(editor_tests)
  vantik_add_window_test(editor_tests --gtest_brief=1)
endif()

# The editor's refresh cost (needs a display; run by hand, not a test).
if(VANTIK_BENCH)
  file(GLOB VANTIK_EDITOR_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/editor/*.cpp)
  if(VANTIK_EDITOR_BENCH_SOURCES)
    add_executable(editor_bench ${VANTIK_EDITOR_BENCH_SOURCES})
    target_include_directories(editor_bench PRIVATE $<TARGET_PROPERTY:Vantik2,INCLUDE_DIRECTORIES>)
    target_compile_definitions(editor_bench PRIVATE $<TARGET_PROPERTY:Vantik2,COMPILE_DEFINITIONS>)
    target_link_libraries(editor_bench PRIVATE Vantik2 X11 benchmark::benchmark)
    vantik_set_warnings(editor_bench)
  endif()
endif()

# The hosts' own line to the X server (plain Xlib and XTEST), shared by the JUCE host and the plain one.
set(VANTIK_X11_SCREEN_SOURCE ${CMAKE_SOURCE_DIR}/tools/host/lib/X11Screen.cpp)
add_library(vantik_x11_screen STATIC ${VANTIK_X11_SCREEN_SOURCE})
target_include_directories(vantik_x11_screen PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vantik_x11_screen PUBLIC X11 Xtst)
vantik_set_warnings(vantik_x11_screen)

# JUCE with VST3 hosting, compiled once for the host tool and the integration tests.
add_library(vantik_juce_host STATIC)
file(GLOB VANTIK_HOST_LIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/host/lib/*.cpp)
list(REMOVE_ITEM VANTIK_HOST_LIB_SOURCES ${VANTIK_X11_SCREEN_SOURCE})
target_sources(vantik_juce_host PRIVATE ${VANTIK_HOST_LIB_SOURCES})
set_source_files_properties(${VANTIK_HOST_LIB_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
target_link_libraries(vantik_juce_host
    PRIVATE juce::juce_audio_utils juce::juce_audio_formats
    PUBLIC vantik_x11_screen juce::juce_recommended_config_flags juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(vantik_juce_host PUBLIC
    ${VANTIK_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_compile_options(vantik_juce_host PRIVATE -Wno-dangling-pointer -Wno-stringop-overflow)
target_include_directories(vantik_juce_host PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(vantik_juce_host INTERFACE $<TARGET_PROPERTY:vantik_juce_host,INCLUDE_DIRECTORIES>)
target_compile_definitions(vantik_juce_host INTERFACE $<TARGET_PROPERTY:vantik_juce_host,COMPILE_DEFINITIONS>)

add_executable(vantik-host ${CMAKE_SOURCE_DIR}/tools/host/main.cpp)
target_link_libraries(vantik-host PRIVATE vantik_juce_host)
vantik_set_warnings(vantik-host)

set(VANTIK_BUNDLE "${CMAKE_BINARY_DIR}/Vantik2_artefacts/$<CONFIG>/VST3/VANTIK 2.vst3")
file(GLOB VANTIK_INTEGRATION_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/integration/*.cpp)
if(VANTIK_INTEGRATION_SOURCES)
  # With the allocation counter, for the audio call through VST3 hosting.
  add_executable(integration_tests ${VANTIK_INTEGRATION_SOURCES} ${VANTIK_ALLOCATION_COUNTER}
                                   ${CMAKE_SOURCE_DIR}/tests/common/CAllocationCounter.cpp)
  target_link_libraries(integration_tests PRIVATE vantik_juce_host vantik_patch GTest::gtest GTest::gmock)
  target_compile_definitions(integration_tests PRIVATE "VANTIK_BUNDLE_PATH=\"${VANTIK_BUNDLE}\"")
  vantik_set_warnings(integration_tests)
  add_dependencies(integration_tests Vantik2_VST3)
  add_test(NAME integration_tests COMMAND integration_tests --gtest_brief=1)
  set_tests_properties(integration_tests PROPERTIES TIMEOUT 1500)
endif()

# The built bundle's editor in real windows through VST3 hosting, under the virtual display like the editor tests.
file(GLOB VANTIK_HOSTED_EDITOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/hosted_editor/*.cpp)
if(VANTIK_HOSTED_EDITOR_SOURCES)
  add_executable(hosted_editor_tests ${VANTIK_HOSTED_EDITOR_SOURCES})
  target_link_libraries(hosted_editor_tests PRIVATE vantik_juce_host vantik_patch GTest::gtest GTest::gmock)
  target_compile_definitions(hosted_editor_tests PRIVATE "VANTIK_BUNDLE_PATH=\"${VANTIK_BUNDLE}\"")
  vantik_set_warnings(hosted_editor_tests)
  add_dependencies(hosted_editor_tests Vantik2_VST3)
  vantik_add_window_test(hosted_editor_tests --gtest_brief=1)
endif()

# A VST3 host of the project's own, on the interfaces of the SDK that JUCE ships and nothing of JUCE's hosting:
# the built bundle loaded, built and restored as other hosts do it, its editor in a real window.
set(VANTIK_VST3_SDK ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
add_library(vantik_vst3_interfaces STATIC
    ${VANTIK_VST3_SDK}/pluginterfaces/base/funknown.cpp
    ${VANTIK_VST3_SDK}/pluginterfaces/base/coreiids.cpp
    ${VANTIK_VST3_SDK}/pluginterfaces/base/ustring.cpp
    ${VANTIK_VST3_SDK}/public.sdk/source/vst/vstinitiids.cpp
    ${CMAKE_SOURCE_DIR}/tests/plain_host/PlugViewIids.cpp)
target_include_directories(vantik_vst3_interfaces SYSTEM PUBLIC ${VANTIK_VST3_SDK})
file(GLOB VANTIK_PLAIN_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/plain_host/*.cpp)
list(REMOVE_ITEM VANTIK_PLAIN_HOST_SOURCES ${CMAKE_SOURCE_DIR}/tests/plain_host/PlugViewIids.cpp)
add_executable(plain_host_tests ${VANTIK_PLAIN_HOST_SOURCES})
target_compile_definitions(plain_host_tests PRIVATE "VANTIK_BUNDLE_PATH=\"${VANTIK_BUNDLE}\"")
target_link_libraries(plain_host_tests PRIVATE vantik_vst3_interfaces vantik_x11_screen vantik_patch ${CMAKE_DL_LIBS}
                                               GTest::gtest Threads::Threads)
vantik_set_warnings(plain_host_tests)
add_dependencies(plain_host_tests Vantik2_VST3)
vantik_add_window_test(plain_host_tests --gtest_brief=1)

# The same refresh cost with the built bundle's editor hosted through VST3, on the host's message thread.
if(VANTIK_BENCH)
  add_executable(hosted_editor_bench ${CMAKE_SOURCE_DIR}/bench/editor/hosted/HostedEditorBench.cpp)
  target_link_libraries(hosted_editor_bench PRIVATE vantik_juce_host benchmark::benchmark)
  target_compile_definitions(hosted_editor_bench PRIVATE "VANTIK_BUNDLE_PATH=\"${VANTIK_BUNDLE}\"")
  vantik_set_warnings(hosted_editor_bench)
  add_dependencies(hosted_editor_bench Vantik2_VST3)

  # The cost of the blocks that carry an event (a restore, a bypass resume, a chord, a burst of parameters).
  add_executable(vantik_block_bench ${CMAKE_SOURCE_DIR}/bench/blocks/BlockCostBench.cpp)
  target_link_libraries(vantik_block_bench PRIVATE vantik_juce_host vantik_patch)
  target_compile_definitions(vantik_block_bench PRIVATE "VANTIK_BUNDLE_PATH=\"${VANTIK_BUNDLE}\"")
  vantik_set_warnings(vantik_block_bench)
  add_dependencies(vantik_block_bench Vantik2_VST3)
endif()
