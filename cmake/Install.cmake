# Where `cmake --install` puts things, and the one component the package is made of: a target's
# install(TARGETS ...) line is all it takes to ship it in the .deb.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zorvel3)
