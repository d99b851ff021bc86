# Helpers shared by the directories' CMakeLists.
# Every directory globs its own sources, so adding a module is adding a file.

# velto_library(NAME DIRS [LIBS ...]): a static library of the *.cpp of every
# directory in the list DIRS, if any.
function(velto_library name dirs)
  set(srcs)
  foreach(dir ${dirs})
    file(GLOB dir_srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${dir_srcs})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(ARGN)
    if(srcs)
      target_link_libraries(${name} PUBLIC ${ARGN})
    else()
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()

# velto_program(NAME DIR LIBS...): DIR/main.cpp as the program NAME, every other
# DIR/*.cpp into the static library NAME_lib that the tests link as well.
function(velto_program name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name}_lib STATIC ${srcs})
    target_link_libraries(${name}_lib PUBLIC ${ARGN})
  else()
    add_library(${name}_lib INTERFACE)
    target_link_libraries(${name}_lib INTERFACE ${ARGN})
  endif()
  if(EXISTS ${dir}/main.cpp)
    add_executable(${name} ${dir}/main.cpp)
    target_link_libraries(${name} PRIVATE ${name}_lib)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

# velto_gtest(NAME DIR LIBS...): one GoogleTest binary of DIR/*.cpp, registered
# with CTest under the label "unit". CTest names are GoogleTest's own: a
# parameterised case is named by its suite's name generator, or numbered,
# never by a dump of its parameter.
function(velto_gtest name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/test_mode.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()
