target_link_libraries(${name} PRIVATE kivora_cams kivora_platform PkgConfig::TURBOJPEG)
