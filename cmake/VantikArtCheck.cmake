# cmake -DART_TOOL=<vantik-art> -DWORK_DIR=<folder> -P VantikArtCheck.cmake
# Runs the art tool twice into two fresh folders: both runs must write the same bytes, and every picture must have
# the size and PNG colour type the editor expects.
include(${CMAKE_CURRENT_LIST_DIR}/VantikArtPictures.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
foreach(run first second)
  execute_process(COMMAND "${ART_TOOL}" "${WORK_DIR}/${run}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ART_TOOL} failed on the ${run} run: ${result}")
  endif()
endforeach()

file(GLOB written RELATIVE "${WORK_DIR}/first" "${WORK_DIR}/first/*")
list(LENGTH written count)
list(LENGTH VANTIK_ART_PICTURES expected)
if(NOT count EQUAL expected)
  message(FATAL_ERROR "The art tool wrote ${count} files, not ${expected}: ${written}")
endif()

foreach(entry ${VANTIK_ART_PICTURES})
  string(REPLACE ":" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 width)
  list(GET fields 2 height)
  list(GET fields 3 colourType)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/first/${name}" "${WORK_DIR}/second/${name}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${name} differs between two runs of the art tool")
  endif()
  # IHDR follows the 8-byte signature and the chunk's length and type: width, height, bit depth, colour type.
  file(READ "${WORK_DIR}/first/${name}" header OFFSET 16 LIMIT 10 HEX)
  string(SUBSTRING "${header}" 0 8 w)
  string(SUBSTRING "${header}" 8 8 h)
  string(SUBSTRING "${header}" 16 2 depth)
  string(SUBSTRING "${header}" 18 2 type)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  math(EXPR type "0x${type}")
  if(NOT w EQUAL width OR NOT h EQUAL height OR NOT depth STREQUAL "08" OR NOT type EQUAL colourType)
    message(FATAL_ERROR "${name} is ${w} x ${h}, depth ${depth}, colour type ${type}; "
                        "expected ${width} x ${height}, depth 08, colour type ${colourType}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "${count} pictures, identical on two runs")
