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

# vocalyne_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...): gives the target an
# include root of its own in the build tree, holding a link to each named source folder at its
# path from the top. Includes keep that path ("app/model/StyleItem.h") but find only the
# folders of the target itself and of the targets it links.
function(vocalyne_include_root target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()

# vocalyne_layer(<name> [SHARED] [FOLDERS <folder>...] [SOURCES <file>...] [PUBLIC <item>...]
#                [PRIVATE <item>...]): one layer: a library (static unless SHARED) that shows its
# folders to whatever links it. Its sources are the given files, else the .cpp files directly in
# its folders. PUBLIC names the layers below it.
function(vocalyne_layer name)
  cmake_parse_arguments(L "SHARED" "" "FOLDERS;SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(L_SOURCES)
    set(sources ${L_SOURCES})
  else()
    vocalyne_sources(sources ${L_FOLDERS})
  endif()
  if(L_SHARED)
    add_library(${name} SHARED ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  else()
    add_library(${name} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  if(L_FOLDERS)
    vocalyne_include_root(${name} PUBLIC ${L_FOLDERS})
  endif()
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()

# vocalyne_program_libs(<var> <program> <default>...): the libraries a test, benchmark or
# fuzzer links: LIBS_<program> when the caller has set it (possibly to nothing), else the
# default. <program> may be the name or the source file.
function(vocalyne_program_libs var program)
  get_filename_component(name ${program} NAME_WE)
  if(DEFINED LIBS_${name})
    set(${var} ${LIBS_${name}} PARENT_SCOPE)
  else()
    set(${var} ${ARGN} PARENT_SCOPE)
  endif()
endfunction()

# Environment every test and tool run sees.
set(VOCALYNE_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  VOCALYNE_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  VOCALYNE_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures
  VOCALYNE_BIN_DIR=${CMAKE_BINARY_DIR}/bin
)

# vocalyne_add_test(<source> LABEL <label> LIBS <libs...>): one QtTest program per file,
# named after the file, seeing the tests' shared helpers.
function(vocalyne_add_test source)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vocalyne-test-support Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${VOCALYNE_TEST_ENV}")
endfunction()
