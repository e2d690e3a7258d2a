# add_unit_test(NAME SOURCES src... [LIBS lib...] [LABELS label...])
# One GoogleTest executable per unit, registered with CTest test by test.
include(GoogleTest)
function(add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE orvcore orvtestsupport GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# add_unit_tests_of_folder([PREFIX prefix] [QT] [SOURCES src...] [LIBS lib...]
#                          [DEFINITIONS def...] [DEPENDS target...])
# Each *Test.cpp of the calling folder is one test executable, named after its
# file with the prefix in front; the other arguments apply to every one of
# them. QT makes them window tests (add_qt_test, from tests/qtsupport).
function(add_unit_tests_of_folder)
  cmake_parse_arguments(T "QT" "PREFIX" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(file ${tests})
    get_filename_component(unit ${file} NAME_WE)
    set(name ${T_PREFIX}${unit})
    if(T_QT)
      add_qt_test(${name} SOURCES ${file} ${T_SOURCES} LIBS ${T_LIBS})
    else()
      add_unit_test(${name} SOURCES ${file} ${T_SOURCES} LIBS ${T_LIBS})
    endif()
    if(T_DEFINITIONS)
      target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
    endif()
    if(T_DEPENDS)
      add_dependencies(${name} ${T_DEPENDS})
    endif()
  endforeach()
endfunction()
