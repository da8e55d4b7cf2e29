# The third-party libraries of the libraries, all from Debian packages, for
# the build. The installed package finds only those the published headers
# include (KavloInstall.cmake).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
find_package(LibXml2 REQUIRED)
find_package(LibXslt REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Development)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(PAM REQUIRED IMPORTED_TARGET pam)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
