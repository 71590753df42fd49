# Shared compile settings for every target of the project.
add_library(orven4_common INTERFACE)
target_include_directories(orven4_common INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_compile_options(orven4_common INTERFACE
  -Wall -Wextra -Wno-unused-parameter -ffp-contract=off -msse2 -mfpmath=sse)
target_compile_definitions(orven4_common INTERFACE
  ORVEN4_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  ORVEN4_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  ORVEN4_VERSION_PATCH=${PROJECT_VERSION_PATCH})
target_link_libraries(orven4_common INTERFACE Threads::Threads)
if(ORVEN4_BUILD_FUZZ)
  target_compile_options(orven4_common INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(orven4_common INTERFACE -fsanitize=address,undefined)
endif()

# orven4_module(NAME [DEPS targets...] [EXCLUDE files...])
# A static library of every .cpp below the calling folder. Sub-folders that
# hold their own CMakeLists.txt are left to it.
function(orven4_module name)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  file(GLOB_RECURSE subs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub IN LISTS subs)
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
  endforeach()
  if(NOT srcs)
    # An empty module still links as a library, so every module can sit in
    # the one link group.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// ${name} has no sources yet.\n")
    endif()
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC orven4_common ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY ORVEN4_MODULES ${name})
endfunction()

# Every static module, as one link group (the subsystems call into each other).
function(orven4_all_modules out)
  get_property(mods GLOBAL PROPERTY ORVEN4_MODULES)
  list(JOIN mods "," joined)
  set(${out} "$<LINK_GROUP:RESCAN,${joined}>" PARENT_SCOPE)
endfunction()
