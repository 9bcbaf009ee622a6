# Downloads from the kivora-localnet program, run as a separate process.
add_dependencies(${name} kivora-localnet)
target_link_libraries(${name} PRIVATE kivora_shell Qt6::Network)
target_compile_definitions(${name} PRIVATE KIVORA_LOCALNET_PROGRAM="$<TARGET_FILE:kivora-localnet>")
