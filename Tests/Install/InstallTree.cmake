# Installs the build tree into a scratch prefix, which the install checks
# and the host example then use.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P InstallTree.cmake
include(${CMAKE_CURRENT_LIST_DIR}/InstallSupport.cmake)
file(REMOVE_RECURSE ${PREFIX})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
