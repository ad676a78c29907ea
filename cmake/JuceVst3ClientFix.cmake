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
    file(WRITE "${_vantik_copy}/VST3/juce_VST3_Wrapper.cpp" "${_vantik_text}")
    # The wrapper includes its neighbours as "../utility/...".
    file(COPY "${_vantik_client_dir}/utility" DESTINATION "${_vantik_copy}")
    file(WRITE "${_vantik_copy}/juce_audio_plugin_client_VST3.cpp" "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
    get_target_property(_vantik_all_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(TRANSFORM _vantik_all_sources REPLACE ".*juce_audio_plugin_client_VST3\\.cpp$"
         "${_vantik_copy}/juce_audio_plugin_client_VST3.cpp")
    set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_vantik_all_sources}")
    message(STATUS "JUCE VST3 wrapper: using the copy that keeps the other editors' events running")
  else()
    message(STATUS "JUCE VST3 wrapper: the editor run-loop erase is not the known one; using JUCE's own")
  endif()
endif()
