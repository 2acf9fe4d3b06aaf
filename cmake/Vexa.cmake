# Shared build helpers of the project.

# Qt headers that most widget code includes; precompiled once per target.
set(VEXA_PCH_CORE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QObject>
    <string> <vector> <memory> <cstdint> <cmath>)
set(VEXA_PCH_WIDGETS ${VEXA_PCH_CORE} <QtGui/QPainter> <QtWidgets/QWidget>
    <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QLineEdit> <QtWidgets/QCheckBox> <QtWidgets/QComboBox>
    <QtWidgets/QLayout>)

# vexa_pch(target [WIDGETS]): precompiled headers for a target's sources.
# The headers are the same for every target of a kind, and so are the flags
# that count for them: one precompiled header of each kind is built (by a
# target of its own, vexa_pch_core or vexa_pch_widgets) and every target
# reuses it, rather than each building its own copy. A library loaded at run
# time (vexa_loadable, which must be called first) builds its own, as its
# code is compiled with other flags.
function(vexa_pch target)
  set(kind core)
  set(headers ${VEXA_PCH_CORE})
  set(qt Qt6::Core)
  if("WIDGETS" IN_LIST ARGN)
    set(kind widgets)
    set(headers ${VEXA_PCH_WIDGETS})
    set(qt Qt6::Gui Qt6::Widgets)
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options MATCHES "gnu-unique")
    target_precompile_headers(${target} PRIVATE ${headers})
    return()
  endif()
  set(owner vexa_pch_${kind})
  if(NOT TARGET ${owner})
    set(source ${CMAKE_BINARY_DIR}/${owner}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// Only the precompiled header that other targets reuse.\n")
    endif()
    add_library(${owner} OBJECT ${source})
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${owner} PRIVATE ${qt})
    target_precompile_headers(${owner} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# A library loaded at run time must start from fresh state on every load:
# no GNU unique symbols that would keep it mapped after dlclose. Only g++
# makes such symbols (and knows the switch); clang never emits them.
function(vexa_loadable target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
endfunction()

# vexa_add_tests(<folder> LIBS <libs...> [ISOLATED <suites...>]): one test
# program per tests/ folder, built from every .cpp of the folder. Each test
# suite runs as one CTest test carrying the folder's label (`ctest -L core`);
# the suites named after ISOLATED run each case in a process of its own
# (tests of process-wide state such as the instrument lock). Every case gets
# a fresh registry from the test main either way.
set(VEXA_DISCOVER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VexaDiscoverTests.cmake)
set(VEXA_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/../tests/lsan.supp)
function(vexa_add_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;ISOLATED" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target ${folder}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE vexa_testmain ${ARG_LIBS})
  target_precompile_headers(${target} REUSE_FROM vexa_testmain)
  vexa_register_tests(${target} ${folder} ISOLATED ${ARG_ISOLATED})
endfunction()

# vexa_register_tests(<target> <label> [ISOLATED <suites...>]): registers the
# cases of a test program with CTest as vexa_add_tests does.
function(vexa_register_tests target folder)
  cmake_parse_arguments(ARG "" "" "ISOLATED" ${ARGN})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_ctest.cmake)
  string(REPLACE ";" "\\;" isolated "${ARG_ISOLATED}")
  # Plain ctest runs the tests as tools/test does: headless, and with the
  # leak reports of system libraries suppressed.
  set(env "QT_QPA_PLATFORM=offscreen|LSAN_OPTIONS=suppressions=${VEXA_LSAN_SUPPRESSIONS}:print_suppressions=0")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${CMAKE_COMMAND} -D TEST_EXE=$<TARGET_FILE:${target}> -D OUT_FILE=${list_file}
            -D LABEL=${folder} "-D ISOLATED=${isolated}" "-D ENV=${env}"
            -P ${VEXA_DISCOVER_SCRIPT}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${list_file})
endfunction()

# vexa_check_headers(): every header of src/ compiles on its own. One
# generated source per header, holding only its #include, is compiled
# without the precompiled headers that the folders' targets force into
# every source (which would supply a Qt class a header uses but does not
# include). Part of the test build, so that a header that compiles only by
# the grace of what comes before it fails the build; a header's check is
# compiled again only when the header or what it includes changes. The
# check reads and checks each header in full but generates no code
# (-fsyntax-only, through cmake/SyntaxOnly.sh), so the sanitizers' and the
# debug information's flags are left out of it.
function(vexa_check_headers)
  file(GLOB_RECURSE headers RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h)
  set(dir ${CMAKE_BINARY_DIR}/header_check)
  set(sources)
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER ${header} name)
    set(source ${dir}/${name}.cpp)
    set(text "#include \"${header}\"\n")
    # Written only when new, so that a new configure does not touch the
    # sources and recompile them.
    if(EXISTS ${source})
      file(READ ${source} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} ${text})
    endif()
    list(APPEND sources ${source})
  endforeach()
  add_library(vexa_header_check OBJECT ${sources})
  set_target_properties(vexa_header_check PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(vexa_header_check PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vexa_header_check PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Svg
                        SQLite::SQLite3)
  # No code: the compiler only has to read and check each header. The
  # warnings stay; the flags that only shape generated code go.
  get_target_property(options vexa_header_check COMPILE_OPTIONS)
  list(FILTER options EXCLUDE REGEX "^-fsanitize|^-fno-sanitize|^-fno-omit-frame-pointer")
  set_target_properties(vexa_header_check PROPERTIES COMPILE_OPTIONS "${options}"
                        CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/SyntaxOnly.sh)
  target_compile_options(vexa_header_check PRIVATE -g0)
endfunction()
