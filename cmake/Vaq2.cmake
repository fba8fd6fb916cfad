# Shared compile settings and the per-folder library helper.

set(VAQ2_WARNINGS -Wall -Wextra)
# Arithmetic runs in round-toward-zero (set at start-up and each cycle), integer
# arithmetic wraps.
set(VAQ2_CODEGEN -frounding-math -ffp-contract=off -fwrapv -fno-strict-aliasing)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VAQ2_CODEGEN -fno-fast-math)
endif()

set(VAQ2_SANITIZER_FLAGS "")
if(VAQ2_SANITIZE)
  set(VAQ2_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()
# lld links the many test, fuzz and benchmark programs in a fraction of the
# default linker's time; without it the default linker does.
include(CheckLinkerFlag)
option(VAQ2_LLD "Link with lld when the compiler can" ON)
if(VAQ2_LLD)
  check_linker_flag(CXX -fuse-ld=lld VAQ2_HAVE_LLD)
  if(VAQ2_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

set(VAQ2_FUZZ_FLAGS "")
if(VAQ2_FUZZ)
  set(VAQ2_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
endif()

# TEST_CODE: the target's own code is a test's, which the fuzz targets never
# run: sanitised like the rest, but without the fuzzer's coverage
# instrumentation (a fifth to a third of a test source's compile time).
function(vaq2_target_options target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TEST_CODE" "" "")
  set(fuzz_flags ${VAQ2_FUZZ_FLAGS})
  if(arg_TEST_CODE)
    set(fuzz_flags "")
  endif()
  target_compile_options(${target} PRIVATE ${VAQ2_WARNINGS} ${VAQ2_CODEGEN} ${VAQ2_SANITIZER_FLAGS} ${fuzz_flags})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  if(VAQ2_SANITIZE)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(VAQ2_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# The standard headers most of the program's sources include (<cmath> alone
# is a fifth of a small source's compile) are parsed once per build: the first
# library makes the precompiled header and the other libraries, benchmarks and
# fuzz targets, compiled with the same flags, reuse it.
option(VAQ2_PCH "Precompile the standard headers the libraries share" ON)
# ccache caches a compile that uses a precompiled header only when it may
# overlook the header's defines and time macros (and, with clang, its time
# stamp). On a miss it would run the preprocessor over the header's text and
# hash the whole precompiled header again for every source, which costs more
# than the header saves: in depend mode it takes the compiler's dependency
# list instead, and the inode cache hashes each header once.
set(VAQ2_PCH_LAUNCHER "")
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
  set(VAQ2_PCH_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      CCACHE_DEPEND=1 CCACHE_INODECACHE=true ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
function(vaq2_library_pch lib)
  if(NOT VAQ2_PCH)
    return()
  endif()
  get_property(first GLOBAL PROPERTY VAQ2_PCH_OWNER)
  if(first)
    target_precompile_headers(${lib} REUSE_FROM ${first})
  else()
    set_property(GLOBAL PROPERTY VAQ2_PCH_OWNER ${lib})
    target_precompile_headers(${lib} PRIVATE
        <algorithm> <bit> <cmath> <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <limits> <utility>)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${lib} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  if(VAQ2_PCH_LAUNCHER)
    set_target_properties(${lib} PROPERTIES CXX_COMPILER_LAUNCHER "${VAQ2_PCH_LAUNCHER}")
  endif()
endfunction()

# One static library per folder under src/ (sub-folders included), except the
# sub-folders listed in VAQ2_ROOMS, which are libraries of their own named after
# their last part (multiplayer/network -> vaq2_network).
function(vaq2_folder_library folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  foreach(room IN LISTS VAQ2_ROOMS)
    string(FIND "${room}" "${folder}/" at)
    if(at EQUAL 0)
      list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${room}/")
    endif()
  endforeach()
  if(NOT srcs)
    return()
  endif()
  get_filename_component(name ${folder} NAME)
  set(lib vaq2_${name})
  add_library(${lib} STATIC ${srcs})
  vaq2_target_options(${lib})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  vaq2_library_pch(${lib})
  set(VAQ2_LIBS ${VAQ2_LIBS} ${lib} PARENT_SCOPE)
endfunction()
