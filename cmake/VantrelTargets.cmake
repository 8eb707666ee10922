# Helper functions shared by every target kind of the build.

set(VANTREL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wformat=2 -Wimplicit-fallthrough)

# Collects the sources and headers of the given folders and their subfolders (folders are the modules;
# new files need no list edit). Headers are listed so that AUTOMOC sees new Q_OBJECT classes in an
# incremental build.
function(vantrel_glob_sources out)
  set(all "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(vantrel_apply_sanitizers target)
  if(VANTREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${VANTREL_SANITIZE})
  endif()
endfunction()

function(vantrel_target_defaults target)
  target_compile_options(${target} PRIVATE ${VANTREL_WARNINGS})
  if(VANTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  vantrel_apply_sanitizers(${target})
endfunction()

# One GoogleTest executable from every .cpp of a test folder and its subfolders; each test is its own
# ctest entry.
function(vantrel_add_gtest target dir)
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(SORT test_sources)
  add_executable(${target} ${test_sources})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE VANTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  vantrel_target_defaults(${target})
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# Fails configuration, and every later build, when a core folder reaches a Qt header.
function(vantrel_check_no_qt)
  set(dirs "")
  foreach(dir IN LISTS ARGN)
    list(APPEND dirs ${CMAKE_SOURCE_DIR}/${dir})
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DDIRS=${dirs} -P ${CMAKE_SOURCE_DIR}/cmake/CheckNoQt.cmake
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "A GUI-free folder includes a Qt header (see above).")
  endif()
  # Lists travel to the build-time script joined by commas: an escaped semicolon reaches it as one item.
  string(REPLACE ";" "," dirs_arg "${dirs}")
  add_custom_target(vantrel_no_qt_check ALL
    COMMAND ${CMAKE_COMMAND} "-DDIRS=${dirs_arg}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckNoQt.cmake
    COMMENT "Checking that the core includes no Qt header" VERBATIM)
endfunction()

# Fails configuration, and every later build, when a folder includes a header of a folder above it:
# each of `layers` (folders or subfolders) uses only itself and those listed before it; `upper` folders
# use every layer and are used by none. The files listed after ALLOW are not checked. The names listed
# after NAMES ("folder=Name") belong to that layer: the layers below it may not hold them. `name` names
# the build step, vantrel_<name>_check.
function(vantrel_check_layers name layers upper)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "ALLOW;NAMES")
  string(REPLACE ";" "," layers_arg "${layers}")
  string(REPLACE ";" "," upper_arg "${upper}")
  string(REPLACE ";" "," allow_arg "${arg_ALLOW}")
  string(REPLACE ";" "," names_arg "${arg_NAMES}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DLAYERS=${layers}" "-DUPPER=${upper}"
                          "-DALLOW=${arg_ALLOW}" "-DNAMES=${arg_NAMES}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "A folder includes a header of a layer above it (see above).")
  endif()
  add_custom_target(vantrel_${name}_check ALL
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DLAYERS=${layers_arg}" "-DUPPER=${upper_arg}"
            "-DALLOW=${allow_arg}" "-DNAMES=${names_arg}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking the include direction of ${layers}" VERBATIM)
endfunction()

# Fails configuration, and every later build of `target`, when one of the given files (absolute paths)
# reaches a Qt header: for the plain-function files that live in a Qt folder.
function(vantrel_check_no_qt_files target)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DFILES=${ARGN}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckNoQt.cmake
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "A GUI-free file includes a Qt header (see above).")
  endif()
  string(REPLACE ";" "," files_arg "${ARGN}")
  add_custom_target(${target}_no_qt_check
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files_arg}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckNoQt.cmake
    COMMENT "Checking that ${target} includes no Qt header" VERBATIM)
  add_dependencies(${target} ${target}_no_qt_check)
endfunction()
