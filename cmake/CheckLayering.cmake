# The layering of src/, checked on the includes themselves:
#   cmake -D SRC_DIR=<src> -D QT_WIDGETS_DIR=<QtWidgets include folder> -P CheckLayering.cmake
# Lists every include that crosses a forbidden direction and fails when there
# is one. The CMake targets keep most of this already (core and fitlib do not
# link Qt Widgets, the card library links nothing of the program); this check
# also catches a header-only include, which no link would notice.
cmake_minimum_required(VERSION 3.25)

# The program's own folders: what the libraries loaded beside it must not see.
set(program_folders core hardware plots shell acquisition analysis properties importexport)
# The folders that make the program's windows and workflows.
set(upper_folders shell plots acquisition analysis)

# folder -> the folders it must not include.
set(forbidden_core ${upper_folders})
set(forbidden_fitlib ${upper_folders})
set(forbidden_platform ${upper_folders})
set(forbidden_cardlib ${program_folders})
set(forbidden_controllerlib ${program_folders})
# The emulated counter library and the emulated instrument's world are
# loaded beside the program in the same way.
set(forbidden_counterlib ${program_folders})
set(forbidden_instrument ${program_folders})
# The measurement model and the fitting library are tested without a widget.
set(no_widgets core fitlib)

if(NOT SRC_DIR)
  message(FATAL_ERROR "SRC_DIR is not set")
endif()

set(widget_headers "")
if(QT_WIDGETS_DIR)
  file(GLOB widget_paths LIST_DIRECTORIES false RELATIVE ${QT_WIDGETS_DIR} ${QT_WIDGETS_DIR}/*)
  set(widget_headers ${widget_paths})
endif()

set(violations "")
foreach(folder core fitlib platform cardlib controllerlib counterlib instrument)
  if(NOT IS_DIRECTORY ${SRC_DIR}/${folder})
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SRC_DIR}
       ${SRC_DIR}/${folder}/*.h ${SRC_DIR}/${folder}/*.hpp ${SRC_DIR}/${folder}/*.cpp)
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS ${SRC_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        if(header MATCHES "^([A-Za-z0-9_]+)/")
          set(target_folder ${CMAKE_MATCH_1})
          if(target_folder IN_LIST forbidden_${folder})
            list(APPEND violations "src/${source}: ${folder} must not include ${target_folder} (${header})")
          endif()
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        string(REGEX REPLACE "^QtWidgets/" "" bare ${header})
        if(folder IN_LIST no_widgets
           AND (header STREQUAL "QtWidgets" OR header MATCHES "^QtWidgets/" OR bare IN_LIST widget_headers))
          list(APPEND violations "src/${source}: ${folder} must not include Qt Widgets (<${header}>)")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n" text)
  message(NOTICE "${text}")
  message(FATAL_ERROR "${count} include(s) cross the layering")
endif()
message(STATUS "layering holds")
