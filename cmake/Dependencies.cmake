# Debian packages only (scripts/install-deps); nothing is fetched at build time.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(Boost REQUIRED)
find_package(Protobuf REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Freetype REQUIRED)
find_package(TBB REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
find_library(BOX2D_LIBRARY box2d REQUIRED)
find_library(JPEG_LIBRARY jpeg REQUIRED)

# Lua native modules, linked statically from Debian's lua-*-dev packages.
set(LUA_MODULE_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
find_library(LUA_CJSON_LIB NAMES liblua5.1-cjson.a PATHS ${LUA_MODULE_DIR} REQUIRED)
find_library(LUA_LPEG_LIB NAMES liblua5.1-lpeg.a PATHS ${LUA_MODULE_DIR} REQUIRED)
find_library(LUA_SOCKET_LIB NAMES liblua5.1-socket.a PATHS ${LUA_MODULE_DIR} REQUIRED)

add_library(sprout_deps INTERFACE)
target_link_libraries(sprout_deps INTERFACE
  ${LUA_CJSON_LIB} ${LUA_LPEG_LIB} ${LUA_SOCKET_LIB} PkgConfig::LUAJIT
  protobuf::libprotobuf CURL::libcurl OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
  PkgConfig::MINIZIP PkgConfig::ZSTD nlohmann_json::nlohmann_json Freetype::Freetype PkgConfig::CAIRO
  PkgConfig::PNG ${JPEG_LIBRARY} ${BOX2D_LIBRARY} TBB::tbb Boost::headers Threads::Threads dl)
# Audio: clip decoding, resampling and the sound device.
target_link_libraries(sprout_deps INTERFACE PkgConfig::SNDFILE PkgConfig::SOXR PkgConfig::PORTAUDIO PkgConfig::ALSA)
