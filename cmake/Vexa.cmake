# Shared build helpers of the project.

# Qt headers that most widget code includes; precompiled once per target.
set(VEXA_PCH_CORE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QObject>
    <string> <vector> <memory> <cstdint> <cmath>)
set(VEXA_PCH_WIDGETS ${VEXA_PCH_CORE} <QtGui/QPainter> <QtWidgets/QWidget>
    <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QLineEdit> <QtWidgets/QCheckBox> <QtWidgets/QComboBox>
    <QtWidgets/QLayout>)

# vexa_pch(target [WIDGETS]): precompiled headers for a target's sources.
function(vexa_pch target)
  if("WIDGETS" IN_LIST ARGN)
    target_precompile_headers(${target} PRIVATE ${VEXA_PCH_WIDGETS})
  else()
    target_precompile_headers(${target} PRIVATE ${VEXA_PCH_CORE})
  endif()
endfunction()

# A library loaded at run time must start from fresh state on every load:
# no GNU unique symbols that would keep it mapped after dlclose.
function(vexa_loadable target)
  target_compile_options(${target} PRIVATE -fno-gnu-unique)
endfunction()

# vexa_add_tests(<folder> LIBS <libs...>): one test program per tests/ folder,
# built from every .cpp of the folder; each test case carries the folder's
# label so that `ctest -L <folder>` runs one folder.
function(vexa_add_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target ${folder}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE vexa_testmain ${ARG_LIBS})
  target_precompile_headers(${target} REUSE_FROM vexa_testmain)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${folder}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
