# The editor's pictures are drawn at build time by tools/art, a plain C++ program built for this machine.
find_package(ZLIB REQUIRED)
include(${CMAKE_SOURCE_DIR}/cmake/VantikArtPictures.cmake)

file(GLOB VANTIK_ART_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/art/*.cpp)
add_executable(vantik-art ${VANTIK_ART_SOURCES})
target_include_directories(vantik-art PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(vantik-art PRIVATE ZLIB::ZLIB)
vantik_set_warnings(vantik-art)

set(VANTIK_ART_DIR ${CMAKE_BINARY_DIR}/art)
set(VANTIK_ART_FILES)
foreach(entry ${VANTIK_ART_PICTURES})
  string(REPLACE ":" ";" fields "${entry}")
  list(GET fields 0 name)
  list(APPEND VANTIK_ART_FILES ${VANTIK_ART_DIR}/${name})
endforeach()

# The framework's binary-data step wants its input files to exist at configure time. Until the build draws them,
# empty stand-ins serve; making one also renews a stamp that the drawing step depends on, so the step runs even where
# the build log remembers pictures drawn before.
set(VANTIK_ART_STAMP ${VANTIK_ART_DIR}/stand-ins.stamp)
file(MAKE_DIRECTORY ${VANTIK_ART_DIR})
set(madeStandIns FALSE)
foreach(file ${VANTIK_ART_FILES})
  if(NOT EXISTS ${file})
    file(TOUCH ${file})
    set(madeStandIns TRUE)
  endif()
endforeach()
if(madeStandIns OR NOT EXISTS ${VANTIK_ART_STAMP})
  file(TOUCH ${VANTIK_ART_STAMP})
endif()

# Depending on the tool's target makes the pictures depend on its executable: a changed tool draws them again.
add_custom_command(OUTPUT ${VANTIK_ART_FILES}
    COMMAND vantik-art ${VANTIK_ART_DIR}
    DEPENDS vantik-art ${VANTIK_ART_STAMP}
    COMMENT "Drawing the editor's pictures"
    VERBATIM)

add_test(NAME art_determinism
    COMMAND ${CMAKE_COMMAND} -DART_TOOL=$<TARGET_FILE:vantik-art> -DWORK_DIR=${CMAKE_BINARY_DIR}/art-determinism
            -P ${CMAKE_SOURCE_DIR}/cmake/VantikArtCheck.cmake)
