# Every library the engine and its platform layers use, all from Debian 12.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale libswresample)
# The program loads FFmpeg with dlopen when the first movie opens: its movie
# layer takes only the headers (and libdl); tests that make clips link it.
add_library(orven4_ffmpeg_headers INTERFACE)
target_include_directories(orven4_ffmpeg_headers INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_link_libraries(orven4_ffmpeg_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(Orven4::FfmpegHeaders ALIAS orven4_ffmpeg_headers)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2 fontconfig)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# libcurl likewise is loaded by the first web request, not at start-up (it
# brings some thirty TLS, Kerberos, LDAP and SSH libraries).
add_library(orven4_curl_headers INTERFACE)
target_include_directories(orven4_curl_headers INTERFACE ${CURL_INCLUDE_DIRS})
target_link_libraries(orven4_curl_headers INTERFACE ${CMAKE_DL_LIBS})
add_library(Orven4::CurlHeaders ALIAS orven4_curl_headers)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
# paktool extract inflates small entries whole with libdeflate.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)

find_library(TOLUAPP_LIBRARY NAMES tolua++5.1 tolua++ REQUIRED)
find_path(TOLUAPP_INCLUDE_DIR tolua++.h PATH_SUFFIXES lua5.1 REQUIRED)
find_program(TOLUAPP_EXECUTABLE NAMES tolua++5.1 REQUIRED)
add_library(toluapp INTERFACE)
target_link_libraries(toluapp INTERFACE ${TOLUAPP_LIBRARY} PkgConfig::LUA)
target_include_directories(toluapp INTERFACE ${TOLUAPP_INCLUDE_DIR})

# A game's own effect files (HLSL) are compiled by glslang (HLSL to SPIR-V)
# and SPIRV-Cross (SPIR-V to GLSL): platform/d3dx/fx_compile.cpp. Debian's
# glslang is static libraries with its HLSL front end built in (ENABLE_HLSL);
# its CMake package wants the command-line validator too, so pkg-config and
# the libraries themselves find it.
pkg_check_modules(GLSLANG REQUIRED IMPORTED_TARGET glslang)
pkg_check_modules(SPIRV_TOOLS REQUIRED IMPORTED_TARGET SPIRV-Tools)
find_library(GLSLANG_SPIRV_LIBRARY NAMES SPIRV REQUIRED)
find_library(GLSLANG_LIMITS_LIBRARY NAMES glslang-default-resource-limits REQUIRED)
find_package(spirv_cross_core CONFIG REQUIRED)
find_package(spirv_cross_glsl CONFIG REQUIRED)
add_library(orven4_hlsl INTERFACE)
target_link_libraries(orven4_hlsl INTERFACE ${GLSLANG_LIMITS_LIBRARY} ${GLSLANG_SPIRV_LIBRARY} PkgConfig::GLSLANG
                      PkgConfig::SPIRV_TOOLS spirv-cross-glsl spirv-cross-core)
target_compile_definitions(orven4_hlsl INTERFACE ENABLE_HLSL)
add_library(Orven4::Hlsl ALIAS orven4_hlsl)

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
# xxHash, compiled in from its header alone (XXH_INLINE_ALL): the OpenGL
# device's frame signatures.
find_path(XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
add_library(orven4_xxhash INTERFACE)
target_include_directories(orven4_xxhash INTERFACE ${XXHASH_INCLUDE_DIR})
add_library(Orven4::XxHash ALIAS orven4_xxhash)

# The tools read and write JSON with nlohmann JSON (header only):
# tools/common/json.h.
find_package(nlohmann_json 3.10 REQUIRED)

if(ORVEN4_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ORVEN4_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
