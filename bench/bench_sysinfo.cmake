target_link_libraries(${name} PRIVATE kivora_sysinfo Qt6::Gui)
