# A mended copy of JUCE 7.0.5's VST3 plug-in wrapper. The wrapper keeps one entry per open editor in a multiset
# of host run loops, but erases by value when an editor closes: with the editors of two instances open (a host
# hands every editor the same run loop), closing one removes both entries, so the other editor's window gets no
# more events (no painting, no mouse, no timers) until some editor opens again. The copy erases one entry.
get_target_property(_vantik_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER _vantik_vst3_sources INCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
if(_vantik_vst3_sources)
  list(GET _vantik_vst3_sources 0 _vantik_vst3_entry)
  get_filename_component(_vantik_client_dir "${_vantik_vst3_entry}" DIRECTORY)
  set(_vantik_wrapper "${_vantik_client_dir}/VST3/juce_VST3_Wrapper.cpp")
  file(READ "${_vantik_wrapper}" _vantik_text)
  set(_vantik_broken "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
  set(_vantik_mended
      "refreshAttachedEventLoop ([this, runLoop] { if (const auto it = hostRunLoops.find (runLoop); it != hostRunLoops.end()) hostRunLoops.erase (it); });")
  string(FIND "${_vantik_text}" "${_vantik_broken}" _vantik_at)
  if(_vantik_at GREATER -1)
    string(REPLACE "${_vantik_broken}" "${_vantik_mended}" _vantik_text "${_vantik_text}")
    set(_vantik_copy "${CMAKE_BINARY_DIR}/juce_vst3_client")

    # ---- Audio thread: no allocation in the wrapper's process call (begin) ----
    # The flag that marks a parameter change coming from the host is thread-local; in a library loaded at run time
    # the C library allocates its storage with malloc on the first use in each thread, which is the host's audio
    # thread in processParameterChanges. Initial-exec storage is set aside when the bundle loads instead.
    set(_vantik_tls_known "static thread_local bool inParameterChangedCallback = false;")
    set(_vantik_tls_mended
        "static thread_local bool inParameterChangedCallback __attribute__ ((tls_model (\"initial-exec\"))) = false;")
    # The buffer mapper (in juce_VST3Common.h, included by the wrapper) copies each input bus's channel mapping, a
    # std::vector among its members, in every process call; the copy of that header takes it by reference.
    set(_vantik_common_include "#include <juce_audio_processors/format_types/juce_VST3Common.h>")
    set(_vantik_common_include_mended "#include \"juce_VST3Common.h\"")
    set(_vantik_common_header "${_vantik_client_dir}/../juce_audio_processors/format_types/juce_VST3Common.h")
    set(_vantik_mapping_known "const auto mapping = map[busIndex];")
    set(_vantik_mapping_mended "const auto& mapping = map[busIndex];")
    file(READ "${_vantik_common_header}" _vantik_common_text)
    string(FIND "${_vantik_text}" "${_vantik_tls_known}" _vantik_tls_at)
    string(FIND "${_vantik_text}" "${_vantik_common_include}" _vantik_include_at)
    string(FIND "${_vantik_common_text}" "${_vantik_mapping_known}" _vantik_mapping_at)
    if(_vantik_tls_at EQUAL -1 OR _vantik_include_at EQUAL -1 OR _vantik_mapping_at EQUAL -1)
      message(FATAL_ERROR "JUCE VST3 wrapper: the text of its audio-thread allocations is not the known one")
    endif()
    string(REPLACE "${_vantik_tls_known}" "${_vantik_tls_mended}" _vantik_text "${_vantik_text}")
    string(REPLACE "${_vantik_common_include}" "${_vantik_common_include_mended}" _vantik_text "${_vantik_text}")
    string(REPLACE "${_vantik_mapping_known}" "${_vantik_mapping_mended}" _vantik_common_text "${_vantik_common_text}")
    file(WRITE "${_vantik_copy}/VST3/juce_VST3Common.h" "${_vantik_common_text}")
    # ---- Audio thread: no allocation in the wrapper's process call (end) ----

    file(WRITE "${_vantik_copy}/VST3/juce_VST3_Wrapper.cpp" "${_vantik_text}")
    # The wrapper includes its neighbours as "../utility/...".
    file(COPY "${_vantik_client_dir}/utility" DESTINATION "${_vantik_copy}")
    file(WRITE "${_vantik_copy}/juce_audio_plugin_client_VST3.cpp" "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
    get_target_property(_vantik_all_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(TRANSFORM _vantik_all_sources REPLACE ".*juce_audio_plugin_client_VST3\\.cpp$"
         "${_vantik_copy}/juce_audio_plugin_client_VST3.cpp")
    set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_vantik_all_sources}")
    message(STATUS "JUCE VST3 wrapper: using the copy that keeps the other editors' events running and allocates"
                   " nothing in its process call")
  else()
    message(STATUS "JUCE VST3 wrapper: the editor run-loop erase is not the known one; using JUCE's own")
  endif()
endif()
