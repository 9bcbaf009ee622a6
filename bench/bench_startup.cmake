target_link_libraries(${name} PRIVATE kivora_localnet kivora_settings Qt6::Widgets Qt6::Test)
target_compile_definitions(${name} PRIVATE KIVORA_APP_PATH="$<TARGET_FILE:kivora>")
add_dependencies(${name} kivora)
