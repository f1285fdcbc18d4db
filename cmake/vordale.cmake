# House helpers: build configuration flags, one library target per folder, one test executable per library.

# Layers from the floor up; a library may depend only on its own layer or below.
set(VORDALE_LAYERS platform libs engine components game fragments application)

if(VORDALE_BUILD STREQUAL "development")
  set(VORDALE_BUILD_DEFINES VD_BUILD_DEVELOPMENT=1 VD_ASSERTS_ENABLED=1 VD_LOG_ENABLED=1 VD_HASH_REGISTRY_ENABLED=1)
elseif(VORDALE_BUILD STREQUAL "profile")
  set(VORDALE_BUILD_DEFINES VD_BUILD_PROFILE=1 VD_ASSERTS_ENABLED=0 VD_LOG_ENABLED=1 VD_HASH_REGISTRY_ENABLED=0)
elseif(VORDALE_BUILD STREQUAL "final")
  set(VORDALE_BUILD_DEFINES VD_BUILD_FINAL=1 VD_ASSERTS_ENABLED=0 VD_LOG_ENABLED=0 VD_HASH_REGISTRY_ENABLED=0)
else()
  message(FATAL_ERROR "VORDALE_BUILD must be development, profile or final, not '${VORDALE_BUILD}'")
endif()

set(VORDALE_WARNINGS -Wall -Wextra -Wshadow)
# Narrowing conversions are checked with GCC's rules; clang's -Wconversion also takes in every sign change.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VORDALE_WARNINGS -Wconversion)
endif()
# GCC 12 reports false -Wrestrict overlaps inside libstdc++'s std::string at -O3 (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VORDALE_WARNINGS -Wno-restrict)
endif()
if(VORDALE_WERROR)
  list(APPEND VORDALE_WARNINGS -Werror)
endif()

# Sanitizer builds route the memory system to the C library so that the sanitizer sees every block.
if(VORDALE_SANITIZE AND VORDALE_TSAN)
  message(FATAL_ERROR "VORDALE_SANITIZE and VORDALE_TSAN cannot be combined")
endif()
if(VORDALE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  list(APPEND VORDALE_BUILD_DEFINES VD_SANITIZE=1)
endif()
if(VORDALE_TSAN)
  # The thread sanitizer does not model stand-alone fences; the few the code has sit beside atomics that
  # carry the same ordering, so the compiler's note about them is not an error here.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
  list(APPEND VORDALE_BUILD_DEFINES VD_SANITIZE=1 VD_TSAN=1)
endif()

# Layer of a target: the first folder of its source directory below the repository root.
function(_vordale_layer_of DIR OUT)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${DIR}")
  string(REGEX REPLACE "/.*" "" layer "${rel}")
  set(${OUT} "${layer}" PARENT_SCOPE)
endfunction()

function(_vordale_layer_index LAYER OUT)
  list(FIND VORDALE_LAYERS "${LAYER}" idx)
  set(${OUT} ${idx} PARENT_SCOPE)
endfunction()

# Applies the house compile settings to one target.
function(vordale_target_settings TARGET)
  target_compile_options(${TARGET} PRIVATE ${VORDALE_WARNINGS})
  target_compile_definitions(${TARGET} PUBLIC ${VORDALE_BUILD_DEFINES})
  target_include_directories(${TARGET} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

# vordale_library(NAME SOURCES a.cpp ... DEPS other ... [LIBS system-libs ...])
# Declares one static library for a folder; refuses a dependency on a higher layer.
function(vordale_library NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_library(${NAME} STATIC ${ARG_SOURCES})
  vordale_target_settings(${NAME})
  _vordale_layer_of("${CMAKE_CURRENT_SOURCE_DIR}" my_layer)
  _vordale_layer_index("${my_layer}" my_idx)
  set_property(TARGET ${NAME} PROPERTY VORDALE_LAYER "${my_layer}")
  foreach(dep IN LISTS ARG_DEPS)
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${NAME}: dependency '${dep}' is not declared yet (declare lower layers first)")
    endif()
    get_property(dep_layer TARGET ${dep} PROPERTY VORDALE_LAYER)
    _vordale_layer_index("${dep_layer}" dep_idx)
    if(dep_idx GREATER my_idx)
      message(FATAL_ERROR "${NAME} (${my_layer}) may not depend on ${dep} (${dep_layer}): higher layer")
    endif()
  endforeach()
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
endfunction()

# vordale_tests(LIBRARY SOURCES t.cpp ... [DEPS extra ...]): the library's one test executable.
function(vordale_tests LIB)
  if(NOT VORDALE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${LIB}_tests)
  add_executable(${exe} ${ARG_SOURCES})
  vordale_target_settings(${exe})
  target_link_libraries(${exe} PRIVATE ${LIB} ${ARG_DEPS} vordale_testmain GTest::gtest)
  gtest_discover_tests(${exe} PROPERTIES LABELS ${LIB} DISCOVERY_TIMEOUT 60)
endfunction()
