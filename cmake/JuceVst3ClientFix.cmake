# A mended copy of JUCE 7.0.5's VST3 plug-in wrapper, compiled in place of JUCE's own. Each mend below replaces
# one known text of the wrapper with its mended text; configuring stops when a known text is not found exactly
# once, since the mends are written for that wrapper and no other.
get_target_property(_vantik_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER _vantik_vst3_sources INCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
if(NOT _vantik_vst3_sources)
  message(FATAL_ERROR "JUCE VST3 wrapper: juce_audio_plugin_client_VST3.cpp not found; the build needs JUCE 7.0.5")
endif()
list(GET _vantik_vst3_sources 0 _vantik_vst3_entry)
get_filename_component(_vantik_client_dir "${_vantik_vst3_entry}" DIRECTORY)
set(_vantik_wrapper "${_vantik_client_dir}/VST3/juce_VST3_Wrapper.cpp")
file(READ "${_vantik_wrapper}" _vantik_text)

# Replaces `known` (which must occur exactly once) with `mended` in _vantik_text.
function(vantik_mend_wrapper what known mended)
  string(FIND "${_vantik_text}" "${known}" _first)
  string(FIND "${_vantik_text}" "${known}" _last REVERSE)
  if(_first EQUAL -1 OR NOT _first EQUAL _last)
    message(FATAL_ERROR "JUCE VST3 wrapper: ${what}: the text to mend is not the known one of JUCE 7.0.5 in "
                        "${_vantik_wrapper}; the mends in ${CMAKE_CURRENT_FUNCTION_LIST_FILE} must be made again")
  endif()
  string(REPLACE "${known}" "${mended}" _text "${_vantik_text}")
  set(_vantik_text "${_text}" PARENT_SCOPE)
endfunction()

# ---- Editor run loops ----
# The wrapper keeps one entry per open editor in a multiset of host run loops, but erases by value when an editor
# closes: with the editors of two instances open (a host hands every editor the same run loop), closing one removes
# both entries, so the other editor's window gets no more events (no painting, no mouse, no timers) until some
# editor opens again. Erase one entry.
vantik_mend_wrapper("editor run-loop erase"
  [=[refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });]=]
  [=[refreshAttachedEventLoop ([this, runLoop] { if (const auto it = hostRunLoops.find (runLoop); it != hostRunLoops.end()) hostRunLoops.erase (it); });]=])

# ---- Overlapping state restores ----
# A restore marks itself with one plain bool that a ScopedValueSetter sets and puts back. A host that answers the
# wrapper's latency restart (posted from the wrapper's own message thread) by restoring the state again on that
# thread overlaps its own restore on its GUI thread; the restore that started second puts back `true` when it
# ends, and from then on no edit of the editor reaches the host. The restores share a count instead: edits are
# held back while any restore runs and flow again when the last one has ended.
vantik_mend_wrapper("restore flag"
  [=[    bool inSetState = false;]=]
  [=[    std::atomic<int> inSetState { 0 }; // state restores under way]=])
vantik_mend_wrapper("restore scope"
  [=[        bool unusedState = false;
        auto& flagToSet = juceVST3EditController != nullptr ? juceVST3EditController->inSetState : unusedState;
        const ScopedValueSetter<bool> scope (flagToSet, true);]=]
  [=[        std::atomic<int> unusedCount { 0 };
        auto& restoresUnderWay = juceVST3EditController != nullptr ? juceVST3EditController->inSetState : unusedCount;
        ++restoresUnderWay;
        const ScopeGuard endOfRestore { [&restoresUnderWay] { --restoresUnderWay; } };]=])

# ---- Overlapping setupProcessing calls ----
# The same pattern: the flag that keeps setupProcessing from restarting anything but the latency is set on entry
# and cleared on exit, so one call ending clears it under another still running. They share a count as well.
vantik_mend_wrapper("setupProcessing flag"
  [=[    std::atomic<bool> vst3IsPlaying     { false },
                      inSetupProcessing { false };]=]
  [=[    std::atomic<bool> vst3IsPlaying     { false };
    std::atomic<int> inSetupProcessing { 0 }; // setupProcessing calls under way]=])
vantik_mend_wrapper("setupProcessing scope"
  [=[            if (controller != nullptr)
                controller->inSetupProcessing = true;
        }

        ~ScopedInSetupProcessingSetter()
        {
            if (controller != nullptr)
                controller->inSetupProcessing = false;
        }]=]
  [=[            if (controller != nullptr)
                ++controller->inSetupProcessing;
        }

        ~ScopedInSetupProcessingSetter()
        {
            if (controller != nullptr)
                --controller->inSetupProcessing;
        }]=])

# ---- Audio thread: no allocation in the wrapper's process call ----
# The flag that marks a parameter change coming from the host is thread-local; in a library loaded at run time the
# C library allocates its storage with malloc on the first use in each thread, which is the host's audio thread in
# processParameterChanges. Initial-exec storage is set aside when the bundle loads instead.
vantik_mend_wrapper("host parameter-change flag"
  [=[static thread_local bool inParameterChangedCallback = false;]=]
  [=[static thread_local bool inParameterChangedCallback __attribute__ ((tls_model ("initial-exec"))) = false;]=])
# The buffer mapper (in juce_VST3Common.h, included by the wrapper) copies each input bus's channel mapping, a
# std::vector among its members, in every process call; the wrapper includes a copy of that header that takes it by
# reference.
vantik_mend_wrapper("common header include"
  [=[#include <juce_audio_processors/format_types/juce_VST3Common.h>]=]
  [=[#include "juce_VST3Common.h"]=])
set(_vantik_common_header "${_vantik_client_dir}/../juce_audio_processors/format_types/juce_VST3Common.h")
file(READ "${_vantik_common_header}" _vantik_common_text)
set(_vantik_mapping_known "const auto mapping = map[busIndex];")
string(FIND "${_vantik_common_text}" "${_vantik_mapping_known}" _vantik_mapping_first)
string(FIND "${_vantik_common_text}" "${_vantik_mapping_known}" _vantik_mapping_last REVERSE)
if(_vantik_mapping_first EQUAL -1 OR NOT _vantik_mapping_first EQUAL _vantik_mapping_last)
  message(FATAL_ERROR "JUCE VST3 wrapper: bus mapping copy: the text to mend is not the known one of JUCE 7.0.5 in "
                      "${_vantik_common_header}")
endif()
string(REPLACE "${_vantik_mapping_known}" "const auto& mapping = map[busIndex];" _vantik_common_text
       "${_vantik_common_text}")

set(_vantik_copy "${CMAKE_BINARY_DIR}/juce_vst3_client")
file(WRITE "${_vantik_copy}/VST3/juce_VST3_Wrapper.cpp" "${_vantik_text}")
file(WRITE "${_vantik_copy}/VST3/juce_VST3Common.h" "${_vantik_common_text}")
# The wrapper includes its neighbours as "../utility/...".
file(COPY "${_vantik_client_dir}/utility" DESTINATION "${_vantik_copy}")
file(WRITE "${_vantik_copy}/juce_audio_plugin_client_VST3.cpp" "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
get_target_property(_vantik_all_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM _vantik_all_sources REPLACE ".*juce_audio_plugin_client_VST3\\.cpp$"
     "${_vantik_copy}/juce_audio_plugin_client_VST3.cpp")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_vantik_all_sources}")
message(STATUS "JUCE VST3 wrapper: using the mended copy")
