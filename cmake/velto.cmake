# Helpers shared by the directories' CMakeLists.
# Every directory globs its own sources, so adding a module is adding a file.

# velto_library(NAME DIR [LIBS ...]): a static library of DIR/*.cpp, if any.
function(velto_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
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

# velto_gtest(NAME DIR LIBS...): one GoogleTest binary of DIR/*.cpp, registered with CTest
# under the label "unit".
function(velto_gtest name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/test_mode.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()
