target_link_libraries(${name} PRIVATE kivora_settings kivora_markup)
target_compile_definitions(${name} PRIVATE KIVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
