# Where `cmake --install` puts things. Everything belongs to the component (and Debian package)
# zorvel3 unless its install() line names zorvel3-demo, the demonstration with the simulators.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zorvel3)
