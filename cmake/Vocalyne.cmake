# Helpers shared by the subsystem folders. Sources are picked up by folder, so adding a
# class is adding its file pair; nothing here needs editing for that.

# vocalyne_sources(<var> <dir>...): the .cpp files directly in the given folders.
function(vocalyne_sources var)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# Environment every test and tool run sees.
set(VOCALYNE_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  VOCALYNE_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  VOCALYNE_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures
  VOCALYNE_BIN_DIR=${CMAKE_BINARY_DIR}/bin
)

# vocalyne_add_test(<source> LABEL <label> LIBS <libs...>): one QtTest program per file,
# named after the file.
function(vocalyne_add_test source)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${VOCALYNE_TEST_ENV}")
endfunction()
