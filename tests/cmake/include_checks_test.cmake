# cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P include_checks_test.cmake
# Runs the two include checks of the build on small trees, with lists in both forms the build passes
# (semicolons at configure time, commas at build time): each must fail on a violation and pass a clean
# tree.
# Lists are passed as quoted named arguments, so that their semicolons reach the check unsplit.
function(expect_result rc expect_failure script what)
  if(expect_failure AND rc EQUAL 0)
    message(FATAL_ERROR "${script} passed ${what}")
  elseif(NOT expect_failure AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${script} refused ${what}")
  endif()
endfunction()

function(check_layers expect_failure what root layers upper)
  set(allow "${ARGN}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} "-DLAYERS=${layers}" "-DUPPER=${upper}"
                          "-DALLOW=${allow}" -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  expect_result(${rc} ${expect_failure} CheckLayers.cmake "${what}")
endfunction()

# As check_layers, with names that belong to a layer ("folder=Name") instead of allowed files.
function(check_layers_named expect_failure what root layers upper names)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} "-DLAYERS=${layers}" "-DUPPER=${upper}"
                          "-DNAMES=${names}" -P ${SOURCE_DIR}/cmake/CheckLayers.cmake
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  expect_result(${rc} ${expect_failure} CheckLayers.cmake "${what}")
endfunction()

function(check_no_qt_files expect_failure what files)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" -P ${SOURCE_DIR}/cmake/CheckNoQt.cmake
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  expect_result(${rc} ${expect_failure} CheckNoQt.cmake "${what}")
endfunction()

function(check_no_qt expect_failure what dirs)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DDIRS=${dirs}" -P ${SOURCE_DIR}/cmake/CheckNoQt.cmake
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  expect_result(${rc} ${expect_failure} CheckNoQt.cmake "${what}")
endfunction()

set(root ${WORK_DIR}/include_checks)
file(REMOVE_RECURSE ${root})
foreach(dir platform engine filter operations shell)
  file(MAKE_DIRECTORY ${root}/${dir})
endforeach()
file(WRITE ${root}/platform/file.h "#include <string>\n")
file(WRITE ${root}/engine/doc.h "#include \"platform/file.h\"\n")
file(WRITE ${root}/filter/eval.h "#include \"engine/doc.h\"\n")
file(WRITE ${root}/operations/sort.h "#include \"filter/eval.h\"\n#include \"engine/doc.h\"\n")
file(WRITE ${root}/shell/frame.h "#include <QWidget>\n#include \"operations/sort.h\"\n")

foreach(sep ";" ",")
  string(REPLACE ";" "${sep}" layers "platform;engine;filter;operations")
  string(REPLACE ";" "${sep}" upper "dialogs;shell;app")
  string(REPLACE ";" "${sep}" core "${root}/platform;${root}/engine;${root}/filter;${root}/operations")
  check_layers(FALSE "a clean tree (lists joined by '${sep}')" ${root} "${layers}" "${upper}")
  check_no_qt(FALSE "a clean tree (lists joined by '${sep}')" "${core}")

  # The engine reaching up into the operations, the last folder of the list.
  file(WRITE ${root}/engine/bad.h "#include \"operations/sort.h\"\n")
  check_layers(TRUE "the engine including operations/ ('${sep}')" ${root} "${layers}" "${upper}")
  file(REMOVE ${root}/engine/bad.h)
  # A file in a subfolder of the engine reaching into a subfolder of the operations.
  file(MAKE_DIRECTORY ${root}/engine/reading ${root}/operations/sort_split)
  file(WRITE ${root}/operations/sort_split/keys.h "#include \"engine/reading/rows.h\"\n")
  file(WRITE ${root}/engine/reading/rows.h "#include \"platform/file.h\"\n")
  check_layers(FALSE "a clean tree with subfolders ('${sep}')" ${root} "${layers}" "${upper}")
  file(WRITE ${root}/engine/reading/bad.h "#include \"operations/sort_split/keys.h\"\n")
  check_layers(TRUE "engine/reading/ including operations/sort_split/ ('${sep}')" ${root} "${layers}"
               "${upper}")
  file(REMOVE_RECURSE ${root}/engine/reading ${root}/operations/sort_split)
  # The filter reaching into the shell.
  file(WRITE ${root}/filter/bad.cpp "  #  include \"shell/frame.h\"\n")
  check_layers(TRUE "the filter including shell/ ('${sep}')" ${root} "${layers}" "${upper}")
  file(REMOVE ${root}/filter/bad.cpp)
  # A Qt header in the last core folder.
  file(WRITE ${root}/operations/bad.cpp "#include <QtCore/QString>\n")
  check_no_qt(TRUE "a Qt header in operations/ ('${sep}')" "${core}")
  # A single checked file among others.
  check_no_qt_files(TRUE "a Qt header in a listed file ('${sep}')"
                    "${root}/engine/doc.h${sep}${root}/operations/bad.cpp")
  file(REMOVE ${root}/operations/bad.cpp)

  # Subfolders ordered among themselves: the engine's common helpers and readers below its document.
  string(REPLACE ";" "${sep}" engine_layers "engine/common;engine/reading;engine/document")
  file(MAKE_DIRECTORY ${root}/engine/common ${root}/engine/reading ${root}/engine/document)
  file(WRITE ${root}/engine/common/text.h "#include <string>\n")
  file(WRITE ${root}/engine/reading/rows.h "#include \"engine/common/text.h\"\n")
  file(WRITE ${root}/engine/document/doc.h "#include \"engine/reading/rows.h\"\n")
  check_layers(FALSE "the engine's parts in order ('${sep}')" ${root} "${engine_layers}" "")
  file(WRITE ${root}/engine/reading/bad.cpp "#include \"engine/document/doc.h\"\n")
  check_layers(TRUE "engine/reading/ including engine/document/ ('${sep}')" ${root} "${engine_layers}" "")
  # A file named as allowed is not checked; another file with the same include still is.
  check_layers(FALSE "an allowed file of engine/reading/ ('${sep}')" ${root} "${engine_layers}" ""
               "engine/reading/bad.cpp")
  file(WRITE ${root}/engine/reading/worse.cpp "#include \"engine/document/doc.h\"\n")
  check_layers(TRUE "a file beside the allowed one ('${sep}')" ${root} "${engine_layers}" ""
               "engine/reading/bad.cpp")
  file(REMOVE ${root}/engine/reading/bad.cpp ${root}/engine/reading/worse.cpp)
  file(WRITE ${root}/engine/common/bad.h "#include \"engine/document/doc.h\"\n")
  check_layers(TRUE "engine/common/ including engine/document/ ('${sep}')" ${root} "${engine_layers}" "")
  file(REMOVE ${root}/engine/common/bad.h)
  # The document's class named below it: a forward declaration passes the include rule, not the names.
  string(REPLACE ";" "${sep}" names "engine/document=CVantrelDoc${sep}engine/document=DocumentPin")
  file(WRITE ${root}/engine/document/doc.h "#include \"engine/reading/rows.h\"\nclass CVantrelDoc {};\n")
  file(WRITE ${root}/engine/reading/view.h "// Built by a CVantrelDocument, a word of its own.\nstruct View {};\n")
  check_layers_named(FALSE "the document's class named in engine/document/ only ('${sep}')" ${root}
                     "${engine_layers}" "" "${names}")
  file(WRITE ${root}/engine/reading/bad.h "#pragma once\nclass CVantrelDoc;\n")
  check_layers_named(TRUE "engine/reading/ declaring CVantrelDoc ('${sep}')" ${root} "${engine_layers}" ""
                     "${names}")
  file(REMOVE ${root}/engine/reading/bad.h)
  file(WRITE ${root}/engine/common/bad.cpp "void Read(const DocumentPin& pin);\n")
  check_layers_named(TRUE "engine/common/ naming the second name of the list ('${sep}')" ${root}
                     "${engine_layers}" "" "${names}")
  file(REMOVE ${root}/engine/common/bad.cpp ${root}/engine/reading/view.h)
  # The dialogs below the shell.
  string(REPLACE ";" "${sep}" gui_layers "dialogs;shell;app")
  file(MAKE_DIRECTORY ${root}/dialogs)
  file(WRITE ${root}/dialogs/sort_dlg.h "#include <QDialog>\n#include \"operations/sort.h\"\n")
  check_layers(FALSE "the dialogs below the shell ('${sep}')" ${root} "${gui_layers}" "")
  file(WRITE ${root}/dialogs/bad.cpp "#include \"shell/frame.h\"\n")
  check_layers(TRUE "dialogs/ including shell/ ('${sep}')" ${root} "${gui_layers}" "")
  file(REMOVE_RECURSE ${root}/dialogs ${root}/engine/common ${root}/engine/reading ${root}/engine/document)
endforeach()
file(REMOVE_RECURSE ${root})
