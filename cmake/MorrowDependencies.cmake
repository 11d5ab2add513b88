# Third-party libraries, all from Debian packages installed by scripts/bootstrap.sh.
# Each is exposed as an imported target dep::<name>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

function(morrow_pkg name module)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${module})
  add_library(dep::${name} ALIAS PkgConfig::${name})
endfunction()

morrow_pkg(curl libcurl)
morrow_pkg(crypto libcrypto)
morrow_pkg(zip libzip)
morrow_pkg(zlib zlib)
morrow_pkg(divsufsort libdivsufsort)
morrow_pkg(zstd libzstd)
morrow_pkg(pugixml pugixml)
morrow_pkg(pcre2 libpcre2-8)
morrow_pkg(icu "icu-uc;icu-i18n")
morrow_pkg(fmt fmt)
morrow_pkg(jpeg libjpeg)
morrow_pkg(png libpng)

find_library(BZ2_LIBRARY bz2 REQUIRED)
add_library(dep::bz2 UNKNOWN IMPORTED)
set_target_properties(dep::bz2 PROPERTIES IMPORTED_LOCATION "${BZ2_LIBRARY}")

find_package(nlohmann_json 3.11 REQUIRED)
add_library(dep::json ALIAS nlohmann_json::nlohmann_json)

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(dep::asio INTERFACE IMPORTED)
set_target_properties(dep::asio PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ASIO_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS "ASIO_STANDALONE;ASIO_NO_DEPRECATED"
  INTERFACE_LINK_LIBRARIES Threads::Threads)

# Debian's cpp-httplib is a compiled library built with TLS, zlib and brotli support; its
# pkg-config file carries the matching switches (they change the layout of its types).
morrow_pkg(httplib cpp-httplib)

if(MORROW_BUILD_TESTS OR MORROW_BUILD_BENCH)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
